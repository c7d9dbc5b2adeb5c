// The script injected at the start of every frame: it gives frames whose document comes from
// the package the synchronous channel and runs the bridge script there. Pure text building;
// any thread.
//
// The channel is window.prompt with a secret first argument: the engine hands every prompt to
// the window (the script-dialog signal) and waits for its answer, which makes it a synchronous
// call with a text in each direction. The original prompt is captured before page script runs,
// so a page that replaces prompt, Function.prototype.call or Reflect later cannot see the token.
#pragma once

#include <string>
#include <string_view>

namespace plat::ui::detail {

// A fresh random token (hexadecimal) for one window's channel.
std::string NewChannelToken();

struct ChannelTokens {
  std::string call;     // prompt(call, text): a bridge call, answered with the reply
  std::string refused;  // prompt(refused, address): a load the content policy blocked
};

// The user script: `bridgeScript` runs as the body of a function of `call`, only in package
// frames (and in about:blank / about:srcdoc frames whose parent is one).
std::string BuildPageScript(std::string_view bridgeScript, const ChannelTokens& tokens);

}  // namespace plat::ui::detail
