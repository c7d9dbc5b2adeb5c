// How regtool fails: one message, printed as "ERROR: ..." by main with exit code 1.
#pragma once

#include <string>

#include "plat/registry.h"

namespace regtool {

inline constexpr const char* kSuccessText = "The operation completed successfully.";
inline constexpr const char* kNotFoundText =
    "The system was unable to find the specified registry key or value.";

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(std::string message);

// Fails with the registry's own message unless `status` is success.
void Check(plat::reg::Status status);

// The roots stand for hives and views, not keys of their own: they hold no values.
[[noreturn]] void RefuseRootValue();

}  // namespace regtool
