/*
 * Reads and writes the one-byte distribution stamp in a program file. Both directions read the
 * same head of up to 121 bytes, pick the offset by whether the head starts with the ELF magic, and
 * check that the offset lies within what was read. Reading accepts only the listed code bytes and
 * otherwise returns the default. Writing puts the given byte without checking it and reports each
 * failure as a text.
 */
#include "shared/app/distributioncode.h"

#include <fstream>

namespace qm {

namespace {
constexpr std::uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kElfPadOffset = 15;       // e_ident[EI_PAD], ignored by loaders
constexpr std::size_t kDosStubPadOffset = 120;  // after the DOS stub message
// One byte past the larger offset, so a full read covers both stamp positions.
constexpr std::size_t kHeadSize = kDosStubPadOffset + 1;

std::vector<std::uint8_t> ReadHead(std::istream& in) {
  std::vector<std::uint8_t> head(kHeadSize);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // Shrunk to the bytes actually read, so a short file gives a short head for the bounds checks.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}
}  // namespace

std::size_t DistributionCodeOffset(const std::vector<std::uint8_t>& head) {
  // A head shorter than the magic counts as not ELF. For example, a 3-byte file gets offset 120
  // and then fails the bounds check.
  const bool elf = head.size() >= sizeof kElfMagic &&
                   std::equal(std::begin(kElfMagic), std::end(kElfMagic), head.begin());
  return elf ? kElfPadOffset : kDosStubPadOffset;
}

bool IsAcceptedDistributionCode(std::uint8_t byte) {
  return byte == 'D' || byte == 'E' || byte == 'M' || byte == 0xA5;
}

bool ProductCarriesDistributionCode(int id) {
  return (id >= 1 && id <= 6) || (id >= 9 && id <= 12) || (id >= 14 && id <= 19) || id == 26;
}

char ReadDistributionCode(const std::string& programFile) {
  std::ifstream in(programFile, std::ios::binary);
  if (!in) return kDefaultDistributionCode;
  const std::vector<std::uint8_t> head = ReadHead(in);
  const std::size_t offset = DistributionCodeOffset(head);
  // For example, a 50-byte file that is not ELF has offset 120, which is not below 50, so the
  // default is returned.
  if (offset >= head.size() || !IsAcceptedDistributionCode(head[offset]))
    return kDefaultDistributionCode;
  return static_cast<char>(head[offset]);
}

std::optional<std::string> StampDistributionCode(const std::string& programFile, char code) {
  std::fstream file(programFile, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return "cannot open " + programFile + " for writing";
  const std::vector<std::uint8_t> head = ReadHead(file);
  const std::size_t offset = DistributionCodeOffset(head);
  if (offset >= head.size()) return programFile + " is too short to carry a stamp";
  // A short read leaves eofbit and failbit set; they are cleared so that the seek and the put can
  // work.
  file.clear();
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(code);
  file.flush();
  // The state is checked after the flush, so a failed seek, put or flush all give this error.
  if (!file) return "cannot write the stamp into " + programFile;
  return std::nullopt;
}

}  // namespace qm
