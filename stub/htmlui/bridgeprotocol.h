// The messages between the page's side of the bridge (bridge.js) and HtmlExternal: one JSON
// request text in, one JSON reply text out, for each synchronous call the page makes.
//
// Requests ("op" names the operation):
//   {"op":"getDispID","name":N,"flags":F}        -> {"hr":H,"id":I[,"kind":K]}  (kind: methods)
//   {"op":"invokeEx","id":I,"kind":K,"args":[A...],"named":[I...]}
//                                                -> {"hr":H[,"result":V][,"call":C]}
//   {"op":"deleteMember","name":N,"flags":F} or {"op":"deleteMember","id":I} -> {"hr":H}
//   {"op":"getIDsOfNames","names":[N...]}        -> {"hr":H,"ids":[I...]}
//   {"op":"callbackError","message":M}           -> {"hr":0}  (a page callback threw)
// Arguments A come in script order with their script type:
//   {"type":"string","value":S} -> VT_BSTR      {"type":"number","value":X} -> VT_I4 or VT_R8
//   {"type":"boolean","value":B} -> VT_BOOL     {"type":"null"} -> VT_NULL
//   {"type":"undefined"} -> VT_EMPTY            {"type":"function","handle":H} -> VT_DISPATCH
//   {"type":"object","handle":H} -> VT_UNKNOWN  (the page keeps the object under handle H)
// A number is VT_I4 when it is an integer in the 32-bit range, else VT_R8; the values that JSON
// cannot carry travel as the strings "NaN", "Infinity" and "-Infinity".
// Values V going back name their variant type: {"type":0} (nothing), {"type":1} (null),
// {"type":3|5,"value":X}, {"type":8,"value":S}, {"type":11,"value":B},
// {"type":9|13,"handle":H} (the page's own function or object; no handle: one the page does
// not know, which it reads as null).
// C tells the page to call its own function: {"handle":H,"args":[V...]} in script order, the
// function's return value being the call's result. The page is blocked inside its synchronous
// call, so the bridge cannot call the function itself.
//
// Threads: the UI thread (the page's calls arrive there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "stub/htmlui/dispatch.h"
#include "stub/htmlui/htmlexternal.h"

namespace stubframework::htmlui::protocol {

// More arguments or names than these in one request are refused.
inline constexpr std::size_t kMaxArguments = 256;
inline constexpr std::size_t kMaxNames = 256;
// The answer to a request that is not JSON or lacks its fields (E_INVALIDARG).
inline constexpr HResult kBadRequest = static_cast<HResult>(0x80070057u);

// The bridge's handle on a function or object that the page keeps in its table. Called as an
// expando's method from script, it asks the page (through the reply) to call the function.
class PageObject : public ScriptFunction {
 public:
  virtual std::int64_t handle() const = 0;
  // Only inside HandleRequest; elsewhere E_FAIL.
  HResult Invoke(const DispParams& args, Variant* result) final;
};

struct Session {
  HtmlExternal& bridge;
  // Makes the handle on the page's function or object `handle` (a fresh handle each time the
  // page passes one).
  std::function<std::shared_ptr<PageObject>(std::int64_t handle)> makeObject;
  // A page callback threw; its message.
  std::function<void(std::string_view message)> callbackFailed;
};

std::string HandleRequest(std::string_view request, Session& session);

}  // namespace stubframework::htmlui::protocol
