/*
 * Turns each JSON request from the page into a call on the session's bridge and returns a JSON
 * reply that always carries an "hr". Arguments are converted to Variants, and results are
 * converted back; NaN and infinities travel as strings because JSON has no form for them. Any
 * malformed field gives kBadRequest, and allocation failure gives E_OUTOFMEMORY. During invokeEx,
 * a thread-local slot lets one PageObject::Invoke record a call to a page function. The reply then
 * hands that call back under "call", so the page performs it.
 */
#include "stub/htmlui/bridgeprotocol.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "plat/status.h"

namespace stubframework::htmlui::protocol {
namespace {

using nlohmann::json;

// A page function's call that the page must make itself, recorded while a request is handled.
struct DeferredCall {
  // Identifies the page function; scriptArgs holds its arguments first argument first.
  std::int64_t handle = 0;
  std::vector<Variant> scriptArgs;
};

// The deferred call slot of the request being handled on this thread, or null between requests.
thread_local std::optional<DeferredCall>* tDeferred = nullptr;

// Carries the offending field's name, but HandleRequest reduces every instance to kBadRequest.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws BadRequest when the member is absent; the caller checks its type.
const json& Field(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) throw BadRequest(name);
  return *it;
}

// Rejects values that do not fit T instead of truncating them: 4294967296 for std::uint32_t fails.
// A JSON float such as 3.0 also fails, because it is not a JSON integer.
template <typename T>
T Integer(const json& object, const char* name) {
  const json& value = Field(object, name);
  if (!value.is_number_integer()) throw BadRequest(name);
  const std::int64_t number = value.get<std::int64_t>();
  if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
    throw BadRequest(name);
  return static_cast<T>(number);
}

// Integers within 32 bits become VT_I4, and larger ones become VT_R8, so 3000000000 arrives as the
// real 3e9.
Variant NumberFrom(const json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "NaN") return Variant::Real(std::numeric_limits<double>::quiet_NaN());
    if (text == "Infinity") return Variant::Real(std::numeric_limits<double>::infinity());
    if (text == "-Infinity") return Variant::Real(-std::numeric_limits<double>::infinity());
    throw BadRequest("number");
  }
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
      return Variant::Int(static_cast<std::int32_t>(n));
    return Variant::Real(static_cast<double>(n));
  }
  if (!value.is_number()) throw BadRequest("number");
  const double x = value.get<double>();
  // Script has one number type: 3.0 is the integer 3.
  if (x == std::floor(x) && x >= std::numeric_limits<std::int32_t>::min() &&
      x <= std::numeric_limits<std::int32_t>::max())
    return Variant::Int(static_cast<std::int32_t>(x));
  return Variant::Real(x);
}

// An argument is {type, value}, or {type, handle} for functions and objects. "undefined" maps to
// the default Variant. An "object" is a function Variant retyped to VT_UNKNOWN, so it keeps
// makeObject's handle.
Variant ArgumentFrom(const json& argument, Session& session) {
  if (!argument.is_object()) throw BadRequest("argument");
  const json& typeField = Field(argument, "type");
  if (!typeField.is_string()) throw BadRequest("type");
  const std::string& type = typeField.get_ref<const std::string&>();
  if (type == "string") {
    const json& value = Field(argument, "value");
    if (!value.is_string()) throw BadRequest("value");
    return Variant::String(value.get<std::string>());
  }
  if (type == "number") return NumberFrom(Field(argument, "value"));
  if (type == "boolean") {
    const json& value = Field(argument, "value");
    if (!value.is_boolean()) throw BadRequest("value");
    return Variant::Bool(value.get<bool>());
  }
  if (type == "null") return Variant::Null();
  if (type == "undefined") return Variant();
  if (type == "function" || type == "object") {
    Variant v = Variant::Function(session.makeObject(Integer<std::int64_t>(argument, "handle")));
    if (type == "object") v.type = VT_UNKNOWN;
    return v;
  }
  throw BadRequest("type");
}

// The inverse of NumberFrom's string forms, so a NaN result goes back as "NaN".
json NumberValue(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  return x;
}

// The type goes out as its numeric code. Only a PageObject gets a "handle", so a dispatch Variant
// of any other kind goes out with a type alone.
json ValueOf(const Variant& v) {
  json out = {{"type", static_cast<int>(v.type)}};
  switch (v.type) {
    case VT_I4: out["value"] = v.i4; break;
    case VT_R8: out["value"] = NumberValue(v.r8); break;
    case VT_BSTR: out["value"] = v.str; break;
    case VT_BOOL: out["value"] = v.boolean; break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (const auto* object = dynamic_cast<const PageObject*>(v.function.get()))
        out["handle"] = object->handle();
      break;
    default: break;
  }
  return out;
}

json GetDispID(const json& request, Session& session) {
  const json& name = Field(request, "name");
  if (!name.is_string()) throw BadRequest("name");
  std::int32_t id = DISPID_UNKNOWN;
  const HResult hr =
      session.bridge.GetDispID(name.get<std::string>(), Integer<std::uint32_t>(request, "flags"), id);
  json reply = {{"hr", hr}, {"id", id}};
  // A positive id also reports the call kinds the member accepts.
  if (hr == S_OK && id > 0) reply["kind"] = session.bridge.AcceptedCallKind(id);
  return reply;
}

json InvokeEx(const json& request, Session& session) {
  const json& args = Field(request, "args");
  // The array arrives in script order; FromScriptOrder rearranges it into DispParams order.
  if (!args.is_array() || args.size() > kMaxArguments) throw BadRequest("args");
  std::vector<Variant> scriptArgs;
  scriptArgs.reserve(args.size());
  for (const json& argument : args) scriptArgs.push_back(ArgumentFrom(argument, session));
  DispParams params = FromScriptOrder(std::move(scriptArgs));
  if (const auto named = request.find("named"); named != request.end()) {
    // Named ids may not outnumber the arguments, which keeps PageObject::Invoke's slice inside the
    // array.
    if (!named->is_array() || named->size() > params.args.size()) throw BadRequest("named");
    for (const json& id : *named) {
      if (!id.is_number_integer()) throw BadRequest("named");
      params.namedIds.push_back(id.get<std::int32_t>());
    }
  }
  const std::int32_t id = Integer<std::int32_t>(request, "id");
  const int kind = Integer<int>(request, "kind");

  std::optional<DeferredCall> deferred;
  Variant result;
  // The slot is visible only for the bridge call and is cleared on both the normal and the
  // exception path. A PageObject invoked outside a request therefore gets kEFail instead of
  // writing to a dead local.
  tDeferred = &deferred;
  HResult hr;
  try {
    hr = session.bridge.InvokeEx(id, kind, params, &result);
  } catch (...) {
    tDeferred = nullptr;
    throw;
  }
  tDeferred = nullptr;

  json reply = {{"hr", hr}};
  // A failed call returns only hr, and any recorded page call is dropped.
  if (plat::Failed(hr)) return reply;
  reply["result"] = ValueOf(result);
  if (deferred) {
    json callArgs = json::array();
    for (const Variant& v : deferred->scriptArgs) callArgs.push_back(ValueOf(v));
    reply["call"] = {{"handle", deferred->handle}, {"args", std::move(callArgs)}};
  }
  return reply;
}

// When an id is present, name and flags are ignored.
json DeleteMember(const json& request, Session& session) {
  if (request.contains("id"))
    return {{"hr", session.bridge.DeleteMemberByDispID(Integer<std::int32_t>(request, "id"))}};
  const json& name = Field(request, "name");
  if (!name.is_string()) throw BadRequest("name");
  return {{"hr", session.bridge.DeleteMemberByName(name.get<std::string>(),
                                                   Integer<std::uint32_t>(request, "flags"))}};
}

json GetIDsOfNames(const json& request, Session& session) {
  const json& names = Field(request, "names");
  if (!names.is_array() || names.size() > kMaxNames) throw BadRequest("names");
  std::vector<std::string> list;
  for (const json& name : names) {
    if (!name.is_string()) throw BadRequest("names");
    list.push_back(name.get<std::string>());
  }
  std::vector<std::int32_t> ids;
  const HResult hr = session.bridge.GetIDsOfNames(list, ids);
  return {{"hr", hr}, {"ids", ids}};
}

// A non-string message is passed on as its JSON text. Without a callbackFailed handler the report
// is dropped, and the reply is S_OK either way.
json CallbackError(const json& request, Session& session) {
  const json& message = Field(request, "message");
  if (session.callbackFailed)
    session.callbackFailed(message.is_string() ? message.get<std::string>() : message.dump());
  return {{"hr", S_OK}};
}

// A non-object request, a missing op or an unknown op is a bad request.
json Dispatch(const json& request, Session& session) {
  if (!request.is_object()) throw BadRequest("request");
  const json& op = Field(request, "op");
  if (op == "getDispID") return GetDispID(request, session);
  if (op == "invokeEx") return InvokeEx(request, session);
  if (op == "deleteMember") return DeleteMember(request, session);
  if (op == "getIDsOfNames") return GetIDsOfNames(request, session);
  if (op == "callbackError") return CallbackError(request, session);
  throw BadRequest("op");
}

}  // namespace

// Records at most one call per request: a second call, or any call outside InvokeEx, fails with
// kEFail. With three args and one named id, the last two array entries are reversed into
// scriptArgs and the first is left out.
HResult PageObject::Invoke(const DispParams& args, Variant* result) {
  if (tDeferred == nullptr || tDeferred->has_value()) return plat::kEFail;
  DeferredCall call;
  call.handle = handle();
  // Named arguments have no place in a script call; the rest go back in script order.
  call.scriptArgs.assign(args.args.rbegin(),
                         args.args.rend() - static_cast<std::ptrdiff_t>(
                                                std::min(args.namedIds.size(), args.args.size())));
  *tDeferred = std::move(call);
  return S_OK;
}

// nlohmann parse and type errors join BadRequest as kBadRequest. Exceptions of other kinds
// propagate to the caller.
std::string HandleRequest(std::string_view request, Session& session) {
  json reply;
  try {
    reply = Dispatch(json::parse(request), session);
  } catch (const BadRequest&) {
    reply = {{"hr", kBadRequest}};
  } catch (const json::exception&) {
    reply = {{"hr", kBadRequest}};
  } catch (const std::bad_alloc&) {
    reply = {{"hr", E_OUTOFMEMORY}};
  }
  // Text from the system need not be valid UTF-8; the page gets replacement characters then.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace stubframework::htmlui::protocol
