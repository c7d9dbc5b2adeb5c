/*
 * Errors end the program by throwing Failure; Check gives a not-found status the tool's own text
 * and any other status the registry's message.
 */
#include "failure.h"

namespace regtool {

using namespace plat::reg;

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

void Check(Status status) {
  if (status == kSuccess) return;
  if (status == kFileNotFound) Fail(kNotFoundText);
  Fail(StatusMessage(status));
}

void RefuseRootValue() { Fail("Invalid key name. A root key holds no values."); }

}  // namespace regtool
