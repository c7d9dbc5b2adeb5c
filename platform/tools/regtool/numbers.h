// Numbers and bytes as regtool reads and writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace regtool {

// "0A1B..." in capitals, two digits a byte.
std::string HexBytes(const std::vector<std::uint8_t>& data);

// Decimal, or hexadecimal after "0x"; nullopt for anything else and for numbers above `max`.
std::optional<std::uint64_t> ParseNumber(std::string text, std::uint64_t max);

// The value of one hexadecimal digit; -1 for any other character.
int HexDigit(char c);

}  // namespace regtool
