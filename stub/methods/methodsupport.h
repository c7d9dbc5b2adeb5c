// What every script method does around its own work: accept or refuse the call (its kind, then
// its arguments), log through the run's log, and hand back a result.
//
// Threads: the UI thread (the methods' thread).
#pragma once

#include <initializer_list>
#include <string>

#include "stub/htmlui/externalmethods.h"

namespace stubframework::htmlui {

// Stores the result when the caller wants one; S_OK either way.
HResult Return(Variant* result, Variant value);

// The run's log at DEBUG.
// `format` is one of the methods' own record formats.
void LogDebug(ExternalMethods& table, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace stubframework::htmlui
