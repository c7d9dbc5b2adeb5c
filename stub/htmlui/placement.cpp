#include <algorithm>

#include "stub/htmlui/htmlwindow.h"

namespace stubframework::htmlui {

Placement ComputePlacement(int clientWidth, int clientHeight, int dpi, const plat::ui::Rect& reference,
                           const plat::ui::Rect& workArea) {
  Placement p;
  // The stub's window has no frame: the outer size is the scaled client size.
  p.width = clientWidth * dpi / 96;
  p.height = clientHeight * dpi / 96;
  // Centred on the reference, kept inside the work area, the top-left corner winning.
  p.x = std::max(workArea.left,
                 std::min(workArea.right, (reference.left + reference.right + p.width) / 2) - p.width);
  p.y = std::max(workArea.top,
                 std::min(workArea.bottom, (reference.top + reference.bottom + p.height) / 2) - p.height);
  return p;
}

}  // namespace stubframework::htmlui
