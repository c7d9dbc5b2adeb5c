/*
 * Builds a window's channel tokens and the user script that wraps the bridge script.
 * NewChannelToken joins four random 32-bit values, each as eight hex digits. BuildPageScript
 * splices the two tokens into string literals and the bridge script into a function body that runs
 * only in trusted frames.
 */
#include "pagescript.h"

#include <array>
#include <cstdio>
#include <random>

namespace plat::ui::detail {

std::string NewChannelToken() {
  std::random_device random;  // the kernel's random source
  std::string token = "stubui-channel-";
  for (int i = 0; i < 4; ++i) {
    std::array<char, 9> hex{};
    // %08x pads each value to exactly eight digits, so every token is the prefix followed by 32
    // hex digits; the buffer holds eight digits plus the terminator.
    std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(random()));
    token += hex.data();
  }
  return token;
}

std::string BuildPageScript(std::string_view bridgeScript, const ChannelTokens& tokens) {
  // The tokens are hexadecimal with dashes, safe inside a string literal.
  std::string script = R"JS((function () {
  var fromPackage = function (loc) { return loc.protocol === "stubui:" && loc.host === "package"; };
  var trusted = false;
  try {
    var href = window.location.href;
    trusted = fromPackage(window.location) ||
        ((href === "about:blank" || href === "about:srcdoc") && window.parent !== window &&
         fromPackage(window.parent.location));
  } catch (e) {
    trusted = false;
  }
  if (!trusted) return;
  var prompt = window.prompt, apply = Reflect.apply;
  var callToken = ")JS";
  // Tokens are inserted unescaped, so they must contain no quote or backslash, which holds for
  // those from NewChannelToken.
  script += tokens.call;
  script += R"JS(", refusedToken = ")JS";
  script += tokens.refused;
  script += R"JS(";
  var channel = function (text) { return apply(prompt, window, [callToken, text]); };
  document.addEventListener("securitypolicyviolation", function (e) {
    apply(prompt, window, [refusedToken, e.blockedURI]);
  }, true);
  (function (call) {
)JS";
  // The bridge script is inserted verbatim as the body of the function that receives channel as
  // call, so it must be a complete list of statements.
  script += bridgeScript;
  script += R"JS(
  })(channel);
})();
)JS";
  return script;
}

}  // namespace plat::ui::detail
