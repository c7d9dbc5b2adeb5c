/*
 * Checks scWindowsTagFor with a table of NT and 9x versions paired with service-pack texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/sysinfo/sysinfo.h"

namespace {

struct TagCase {
  scOsPlatform platform;
  int major, minor;
  std::string servicePack;
  std::string tag;
};

TEST(WindowsTag, FollowsVersionAndServicePack) {
  const auto NT = scOsPlatform::WindowsNT;
  const auto W9x = scOsPlatform::Windows9x;
  // Every NT version from 5.1 up, 10.0 included, gives "WinXP". "Service pack" is shortened in any
  // case and at each place it appears. Text that is only whitespace adds nothing. Trimming comes
  // before the cut to 50 characters, so 60 x's keep 50 and 50 padded y's keep all of them.
  const TagCase cases[] = {
      {NT, 10, 0, "", "WinXP"},                       // Windows 10
      {NT, 6, 1, "Service Pack 1", "WinXP SP 1"},     // Windows 7
      {NT, 5, 1, "Service Pack 3", "WinXP SP 3"},
      {NT, 5, 0, "", "Win2K"},
      {NT, 4, 0, "Service Pack 6", "NT4 SP 6"},
      {NT, 6, 0, " \tSERVICE PACK 2 \t", "WinXP SP 2"},
      {NT, 6, 0, "service packservice pack", "WinXP SPSP"},
      {NT, 6, 0, "  \t ", "WinXP"},
      {W9x, 4, 90, "", "WinME"},
      {W9x, 4, 10, " A ", "Win98 A"},
      {W9x, 4, 0, "B", "Win95 B"},
      {NT, 6, 1, std::string(60, 'x'), "WinXP " + std::string(50, 'x')},
      {NT, 6, 1, "  " + std::string(50, 'y') + "  ", "WinXP " + std::string(50, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.servicePack);
    EXPECT_EQ(scWindowsTagFor(c.platform, c.major, c.minor, c.servicePack), c.tag);
  }
}

}  // namespace
