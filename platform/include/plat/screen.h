// The display.
#pragma once

namespace plat {

// Width of the primary screen in device pixels; 0 when there is no display.
int ScreenWidth();

}  // namespace plat
