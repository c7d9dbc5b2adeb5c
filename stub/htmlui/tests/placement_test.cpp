/*
 * Checks ComputePlacement against a table of cases. Each case gives a window size in 96-dpi units,
 * a dpi, a reference rectangle, a work area and the expected placement, and a mismatch is reported
 * with the case's name.
 */
#include <gtest/gtest.h>

#include "stub/htmlui/htmlwindow.h"

namespace stubframework::htmlui {
namespace {

struct PlacementCase {
  const char* what;
  int width, height, dpi;
  // Rectangles are left, top, right, bottom. For `second`, x = 1920 + (1280 - 400) / 2 = 2360 and
  // y = (1024 - 200) / 2 = 412.
  plat::ui::Rect reference, work;
  Placement expected;
};

TEST(WindowPlacement, CentresOnTheReferenceInsideTheWorkArea) {
  const plat::ui::Rect screen{0, 0, 1920, 1040};
  const plat::ui::Rect second{1920, 0, 3200, 1024};
  // Near the edge, centring on x 1800 gives 1600, which is clamped to 1920 - 400 = 1520. Odd sizes
  // give (1920 - 401) / 2 = 759.
  const PlacementCase cases[] = {
      {"centred", 400, 200, 96, screen, screen, {760, 420, 400, 200}},
      {"centred on a second monitor", 400, 200, 96, second, second, {2360, 412, 400, 200}},
      {"at 144 dpi", 400, 200, 144, screen, screen, {660, 370, 600, 300}},
      {"reference near the right and bottom", 400, 200, 96, {1700, 900, 1900, 1030}, screen,
       {1520, 840, 400, 200}},
      {"reference near the left and top", 400, 200, 96, {-300, -200, 100, 0}, screen, {0, 0, 400, 200}},
      {"larger than the work area", 2400, 1200, 96, screen, screen, {0, 0, 2400, 1200}},
      {"odd sizes truncate", 401, 201, 96, screen, screen, {759, 419, 401, 201}},
  };
  for (const PlacementCase& c : cases) {
    const Placement p = ComputePlacement(c.width, c.height, c.dpi, c.reference, c.work);
    EXPECT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_EQ(p.y, c.expected.y) << c.what;
    EXPECT_EQ(p.width, c.expected.width) << c.what;
    EXPECT_EQ(p.height, c.expected.height) << c.what;
  }
}

}  // namespace
}  // namespace stubframework::htmlui
