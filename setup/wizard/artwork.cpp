#include "setup/wizard/artwork.h"

#include <cstdint>

#include <wx/log.h>
#include <wx/mstream.h>

wxImage siDecodeImageBlock(const unsigned char* block, wxBitmapType type) {
  if (!block) return wxImage();
  const std::uint32_t size = std::uint32_t(block[0]) | std::uint32_t(block[1]) << 8 |
                             std::uint32_t(block[2]) << 16 | std::uint32_t(block[3]) << 24;
  if (type == wxBITMAP_TYPE_PNG && !wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
    wxImage::AddHandler(new wxPNGHandler);
  }
  // Normally present once the toolkit is initialised, but decoding must not depend on that.
  if (type == wxBITMAP_TYPE_BMP && !wxImage::FindHandler(wxBITMAP_TYPE_BMP)) {
    wxImage::AddHandler(new wxBMPHandler);
  }
  wxMemoryInputStream stream(block + 4, size);
  wxImage image;
  wxLogNull quiet;  // an undecodable picture leaves the wizard without one
  if (!image.LoadFile(stream, type)) return wxImage();
  return image;
}
