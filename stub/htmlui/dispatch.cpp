/*
 * Converts arguments given in script order to the classic array order: the vector is moved in and
 * then reversed, so script arguments (a, b, c) end up as args {c, b, a}, with no named ids.
 */
#include "stub/htmlui/dispatch.h"

#include <algorithm>

namespace stubframework::htmlui {

DispParams FromScriptOrder(std::vector<Variant> scriptArgs) {
  DispParams params;
  params.args = std::move(scriptArgs);
  std::reverse(params.args.begin(), params.args.end());
  return params;
}

}  // namespace stubframework::htmlui
