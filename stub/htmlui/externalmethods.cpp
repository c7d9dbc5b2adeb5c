/*
 * Implements the method registry and the checks every method runs before its work. The call kind
 * is tested first, then the arguments: no named ones, the exact count, and each type in array
 * order. Only argument refusals are logged, into the application's log. Registration writes into a
 * name-ordered map, so a repeated name overwrites the earlier entry.
 */
#include "stub/htmlui/externalmethods.h"

#include "stub/core/debuglog.h"

namespace stubframework::htmlui {

// The whole kind must be equal: a call of kind 3 against an accepted 1 is refused, and only
// kAnyCallKind (0) lets every kind through.
HResult CheckCallKind(int callKind, int accepted) {
  return accepted == kAnyCallKind || callKind == accepted ? S_OK : DISP_E_MEMBERNOTFOUND;
}

ExternalMethods::ExternalMethods(Application& app) : app_(app) {}

ExternalMethods::~ExternalMethods() = default;

void ExternalMethods::SetWindow(HtmlWindow* window) { window_ = window; }

void ExternalMethods::Register(const std::string& name, MethodFunction function, int acceptedKind) {
  methods_[name] = MethodEntry{function, acceptedKind};
}

HResult CheckParamTypes(debug::DebugLog& log, const DispParams& params,
                        std::initializer_list<VarType> expected) {
  // A property put always carries a named id, so it is refused here with DISP_E_BADPARAMCOUNT
  // before any type is looked at.
  if (!params.namedIds.empty() || params.args.size() != expected.size()) {
    log.Debug("CheckParamTypes -- DISP_E_BADPARAMCOUNT");
    return DISP_E_BADPARAMCOUNT;
  }
  int position = 0;
  for (VarType type : expected) {
    // Index 0 is the last script argument, so `expected` must be listed last-argument first.
    const VarType actual = params.args[static_cast<std::size_t>(position)].type;
    if (actual != type) {
      log.Debug("CheckParamTypes -- DISP_E_TYPEMISMATCH %d: %d (expected %d)", position,
                static_cast<int>(actual), static_cast<int>(type));
      return DISP_E_TYPEMISMATCH;
    }
    ++position;
  }
  return S_OK;
}

HResult AcceptCall(ExternalMethods& table, int callKind, int acceptedKind, const DispParams& args,
                   std::initializer_list<VarType> expected) {
  if (const HResult kind = CheckCallKind(callKind, acceptedKind); kind != S_OK) return kind;
  return CheckParamTypes(table.app().log, args, expected);
}

}  // namespace stubframework::htmlui
