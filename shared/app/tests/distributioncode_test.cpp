/*
 * Exercises the distribution-code reader, the stamper and the product check on hand-built file
 * heads: an ELF head with the code in identification byte 15, and a Windows head with it at byte
 * 120. Each case writes a file into a sandbox, reads or stamps it, and compares the result with a
 * table. Empty, short and missing files read as 'B'.
 */
#include "shared/app/distributioncode.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "plat/process.h"
#include "sandbox.h"

namespace {

// Opens in binary mode and truncates, so writing the same sandbox path twice replaces the earlier
// head.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first bytes of an ELF file, with `code` in the identification padding.
std::vector<std::uint8_t> ElfHead(std::uint8_t code) {
  std::vector<std::uint8_t> head(64, 0);
  head[0] = 0x7F;
  head[1] = 'E';
  head[2] = 'L';
  head[3] = 'F';
  head[15] = code;
  return head;
}

// A Windows program's head with `code` after the DOS stub message.
std::vector<std::uint8_t> WindowsHead(std::uint8_t code) {
  std::vector<std::uint8_t> head(256, 0);
  head[0] = 'M';
  head[1] = 'Z';
  head[120] = code;
  return head;
}

TEST(DistributionCode, StampedProgramCarriesMAndStillRuns) {
  // The build stamps 'M' into this probe, and an exit code of 0 shows the stamp leaves the program
  // runnable.
  EXPECT_EQ(qm::ReadDistributionCode(STAMPED_PROBE), 'M');
  EXPECT_EQ(plat::RunAndWait({STAMPED_PROBE}), 0);
}

TEST(DistributionCode, ReadingRuleForEveryKindOfFile) {
  plat::testing::Sandbox sandbox;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    char expected;
  };
  // The table expects 'M', 'D', 'E' and 0xA5 to read back unchanged, while 0 and 'X' read as 'B'.
  const std::vector<Case> cases = {
      {"elf-m", ElfHead('M'), 'M'},
      {"elf-d", ElfHead('D'), 'D'},
      {"elf-e", ElfHead('E'), 'E'},
      {"elf-a5", ElfHead(0xA5), static_cast<char>(0xA5)},
      {"elf-zero", ElfHead(0), 'B'},
      {"elf-other", ElfHead('X'), 'B'},
      {"windows-m", WindowsHead('M'), 'M'},
      {"windows-zero", WindowsHead(0), 'B'},
      {"empty", {}, 'B'},
      {"short", {'M', 'Z', 0}, 'B'},
  };
  for (const Case& c : cases) {
    const std::string path = sandbox.path(c.name);
    WriteFile(path, c.bytes);
    EXPECT_EQ(qm::ReadDistributionCode(path), c.expected) << c.name;
  }
  EXPECT_EQ(qm::ReadDistributionCode(sandbox.path("missing")), 'B');
}

TEST(DistributionCode, StampWritesWhereTheReaderLooks) {
  plat::testing::Sandbox sandbox;
  for (const auto& head : {ElfHead(0), WindowsHead(0)}) {
    const std::string path = sandbox.path("program");
    WriteFile(path, head);
    // A falsy result means success, and the file keeps its size, so the code is written in place
    // over the existing byte.
    ASSERT_FALSE(qm::StampDistributionCode(path, 'E'));
    EXPECT_EQ(qm::ReadDistributionCode(path), 'E');
    EXPECT_EQ(std::filesystem::file_size(path), head.size());
  }
  // A two-byte file and a missing file both make stamping return an error.
  WriteFile(sandbox.path("tiny"), {'M', 'Z'});
  EXPECT_TRUE(qm::StampDistributionCode(sandbox.path("tiny"), 'M'));
  EXPECT_TRUE(qm::StampDistributionCode(sandbox.path("missing"), 'M'));
}

TEST(DistributionCode, OnlyCertainProductsCarryOne) {
  for (int id : {1, 6, 9, 12, 14, 19, 26}) EXPECT_TRUE(qm::ProductCarriesDistributionCode(id)) << id;
  for (int id : {0, 7, 8, 13, 20, 25, 27, 32, 0xFFFFFF}) EXPECT_FALSE(qm::ProductCarriesDistributionCode(id)) << id;
}

}  // namespace
