// The distribution code: one byte that the build stamps into the program file.
//
// Windows programs carry it at offset 120, in the padding after the DOS stub message. In an ELF
// program that offset lies inside the program headers, so here the build stamps it into the
// padding of the ELF identification (e_ident[EI_PAD], offset 15), which loaders ignore. The
// offset follows the file's own format, so one reader serves both kinds of program file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

inline constexpr char kDefaultDistributionCode = 'B';

// Offset of the stamp in a program file whose first bytes are `head`: 15 for an ELF file,
// 120 otherwise (a Windows program).
std::size_t DistributionCodeOffset(const std::vector<std::uint8_t>& head);

// True for the codes that a stamp may carry: 'D', 'E', 'M' and 0xA5.
bool IsAcceptedDistributionCode(std::uint8_t byte);

// Products whose program files carry a stamp: 1 to 6, 9 to 12, 14 to 19 and 26.
bool ProductCarriesDistributionCode(int productId);

// The code stamped into the file, or the default when the file cannot be read, is empty or
// carries no accepted code.
char ReadDistributionCode(const std::string& programFile);

// Writes `code` into the file at its stamp offset. Returns an error text, or nullopt.
std::optional<std::string> StampDistributionCode(const std::string& programFile, char code);

}  // namespace qm
