/*
 * Helpers shared by the script methods: Return fills the result slot only when one was passed, and
 * LogDebug forwards printf-style records to the run's log.
 */
#include "stub/methods/methodsupport.h"

#include <cstdarg>

#include "stub/core/debuglog.h"

namespace stubframework::htmlui {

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
