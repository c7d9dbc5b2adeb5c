/*
 * Holds a pointer to the registered application facts, falling back to a default record while none
 * is registered.
 */
#include "shared/products/appfacts.h"

namespace {

const scAppFacts* g_registered = nullptr;

}  // namespace

void scSetAppFacts(const scAppFacts* facts) { g_registered = facts; }

const scAppFacts& scGetAppFacts() {
  static const scAppFactsRecord defaults;
  return g_registered ? *g_registered : defaults;
}
