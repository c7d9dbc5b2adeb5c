#include "stub/methods/methodsupport.h"

#include <cstdarg>

#include "stub/core/debuglog.h"

namespace stubframework::htmlui {

HResult AcceptCall(ExternalMethods& table, int callKind, int acceptedKind, const DispParams& args,
                   std::initializer_list<VarType> expected) {
  if (const HResult kind = CheckCallKind(callKind, acceptedKind); kind != S_OK) return kind;
  return CheckParamTypes(table.app().log, args, expected);
}

HResult Return(Variant* result, Variant value) {
  if (result) *result = std::move(value);
  return S_OK;
}

void LogDebug(ExternalMethods& table, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  table.app().log.WriteV(debug::kDebug, format, args);
  va_end(args);
}

}  // namespace stubframework::htmlui
