// Conditions of the Component table in their simple forms: NAME, NOT NAME, NAME="text" and
// NAME<>"text" (a number may stand unquoted). Anything else is not evaluated here.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace plat::msi {

// True or false for a simple condition (a property not set is empty); nullopt for any other.
std::optional<bool> EvaluateSimpleCondition(const std::string& condition,
                                            const std::map<std::string, std::string>& properties);

}  // namespace plat::msi
