// The script-call vocabulary of the bridge: variant values with their type codes, call
// arguments, call kinds, name flags and the dispatch result codes, with the numbers the page
// interface has always used (they appear in log records and in errors thrown into the page).
//
// Threads: plain values; a Variant may be copied to and used on any thread. A ScriptFunction
// handle documents its own rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/status.h"

namespace stubframework::htmlui {

using plat::HResult;

// Variant type codes.
enum VarType : std::uint16_t {
  VT_EMPTY = 0,     // undefined, or nothing
  VT_NULL = 1,      // null
  VT_I4 = 3,        // an integral number that fits 32 bits
  VT_R8 = 5,        // any other number
  VT_BSTR = 8,      // a string
  VT_DISPATCH = 9,  // a script function
  VT_BOOL = 11,     // true is -1
  VT_UNKNOWN = 13,  // any other script object (arrays, plain objects)
  VT_DELETED = 0xFFFF,  // marks a deleted expando row
};

// Call kinds (the wFlags of a call) and name flags.
inline constexpr int DISPATCH_METHOD = 1;
inline constexpr int DISPATCH_PROPERTYGET = 2;
inline constexpr int DISPATCH_PROPERTYPUT = 4;
inline constexpr int DISPATCH_PROPERTYPUTREF = 8;
inline constexpr unsigned fdexNameCaseSensitive = 0x1;
inline constexpr unsigned fdexNameEnsure = 0x2;
inline constexpr unsigned fdexNameImplicit = 0x4;
inline constexpr unsigned fdexNameCaseInsensitive = 0x8;
inline constexpr unsigned fdexNameNoDynamicProperties = 0x1000;
inline constexpr std::int32_t DISPID_UNKNOWN = -1;
inline constexpr std::int32_t DISPID_VALUE = 0;
inline constexpr std::int32_t DISPID_PROPERTYPUT = -3;
inline constexpr std::int32_t kExpandoIdBase = static_cast<std::int32_t>(0x80000000u);

// Result codes.
inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult DISP_E_UNKNOWNINTERFACE = static_cast<HResult>(0x80020001u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_PARAMNOTFOUND = static_cast<HResult>(0x80020004u);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
inline constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006u);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult STG_E_INVALIDPARAMETER = static_cast<HResult>(0x80030057u);

struct Variant;
struct DispParams;

// A function the page passed to a method: a handle on it that outlives the call.
//
// Threads: Call may be used from any thread (a job's); the page's function then runs on the UI
// thread, calls in the order they were made, progress calls (status 10) possibly coalesced to
// the display's rate, the final call (any other status) never lost. The page's function is
// released when the last handle goes. Invoke belongs to the UI thread (a script call in flight).
class ScriptFunction {
 public:
  virtual ~ScriptFunction() = default;
  // The job's report: the page's function receives (status, total, current).
  virtual void Call(std::int32_t status, std::int32_t total, std::int32_t current) = 0;
  // A call from script of an expando that holds this function: the arguments are passed on and
  // the function's return value becomes the result.
  virtual HResult Invoke(const DispParams& args, Variant* result) = 0;
};

struct Variant {
  VarType type = VT_EMPTY;
  std::int32_t i4 = 0;       // VT_I4
  double r8 = 0;             // VT_R8
  bool boolean = false;      // VT_BOOL
  std::string str;           // VT_BSTR (UTF-8)
  // VT_DISPATCH: the page's function; VT_UNKNOWN: the page's other object, held the same way
  // (calling it does nothing).
  std::shared_ptr<ScriptFunction> function;

  static Variant Int(std::int32_t v) { Variant r; r.type = VT_I4; r.i4 = v; return r; }
  static Variant Real(double v) { Variant r; r.type = VT_R8; r.r8 = v; return r; }
  static Variant Bool(bool v) { Variant r; r.type = VT_BOOL; r.boolean = v; return r; }
  static Variant String(std::string v) { Variant r; r.type = VT_BSTR; r.str = std::move(v); return r; }
  static Variant Function(std::shared_ptr<ScriptFunction> f) {
    Variant r; r.type = VT_DISPATCH; r.function = std::move(f); return r;
  }
  static Variant Null() { Variant r; r.type = VT_NULL; return r; }
  void Clear() { *this = Variant(); }
};

// The arguments of a call in the classic array order: the LAST script argument comes FIRST
// (args[0]). `namedIds` holds the ids of named arguments (a property put names
// DISPID_PROPERTYPUT); they are the first namedIds.size() entries of args.
struct DispParams {
  std::vector<Variant> args;
  std::vector<std::int32_t> namedIds;
};

// Builds DispParams from script order (first script argument first).
DispParams FromScriptOrder(std::vector<Variant> scriptArgs);

}  // namespace stubframework::htmlui
