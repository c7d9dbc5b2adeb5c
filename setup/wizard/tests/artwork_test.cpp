/*
 * Tests siDecodeImageBlock: each compiled artwork block decodes to an image of its expected size,
 * and a damaged or null block gives no valid image.
 */
#include <gtest/gtest.h>

#include <vector>

#include "setup/wizard/artwork.h"

namespace {

struct ArtworkCase {
  const unsigned char* block;
  wxBitmapType type;
  int width;
  int height;
};

TEST(Artwork, CompiledBlocksDecodeAtTheirSizes) {
  const ArtworkCase cases[] = {
      {siWizardPicturePng, wxBITMAP_TYPE_PNG, 160, 320},
      {siWizardPictureBmp, wxBITMAP_TYPE_BMP, 160, 320},
      {siWindowIconPng, wxBITMAP_TYPE_PNG, 48, 48},
  };
  for (const ArtworkCase& c : cases) {
    const wxImage image = siDecodeImageBlock(c.block, c.type);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
  }
}

TEST(Artwork, DamagedBlockGivesNoImage) {
  std::vector<unsigned char> block(siWizardPicturePng, siWizardPicturePng + 4 + 64);
  // The four leading bytes are set to 64, 0, 0, 0, matching the 64 bytes copied after them, so the
  // flipped signature byte is the damage under test.
  block[0] = 64, block[1] = block[2] = block[3] = 0;
  block[4 + 1] ^= 0xFF;  // break the PNG signature
  EXPECT_FALSE(siDecodeImageBlock(block.data(), wxBITMAP_TYPE_PNG).IsOk());
  EXPECT_FALSE(siDecodeImageBlock(nullptr, wxBITMAP_TYPE_PNG).IsOk());
}

}  // namespace
