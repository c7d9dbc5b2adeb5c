/*
 * Turns a platform, a major and minor version and a service-pack text into a short tag such as
 * "WinXP SP 2". VersionTag picks the name from the version, ShortServicePack shortens the text,
 * and scWindowsTagFor joins the two with one space. scWindowsTag feeds it the kernel's numbers.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "plat/sysinfo.h"
#include "shared/sysinfo/sysinfo.h"

namespace {

constexpr std::size_t kMaxServicePackLength = 50;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` must already be lowercase, since only `text` is lowered. Returns false when fewer than
// word.size() characters remain after `at`.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerAscii(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::string ShortServicePack(std::string_view text) {
  constexpr std::string_view kWords = "service pack";
  std::string shortened;
  for (std::size_t i = 0; i < text.size();) {
    if (StartsWithNoCase(text, i, kWords)) {
      shortened += "SP";
      i += kWords.size();
    } else {
      shortened += text[i++];
    }
  }
  const std::size_t first = shortened.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = shortened.find_last_not_of(" \t");
  // Example: "  Service Pack 2\t" becomes "  SP 2\t", which is trimmed to "SP 2". At most 50
  // characters are kept.
  return shortened.substr(first, last - first + 1).substr(0, kMaxServicePackLength);
}

std::string VersionTag(scOsPlatform platform, int major, int minor) {
  // Both numbers are packed into one so that ranges compare in one step: 5.1 gives 0x50001 (WinXP)
  // and 4.10 gives 0x4000A (Win98).
  const long v = static_cast<long>(major) * 65536 + minor;
  if (platform == scOsPlatform::WindowsNT) {
    if (v >= 0x50001) return "WinXP";
    if (v == 0x50000) return "Win2K";
    return "NT4";
  }
  if (v >= 0x4005A) return "WinME";
  if (v >= 0x4000A) return "Win98";
  return "Win95";
}

}  // namespace

std::string scWindowsTagFor(scOsPlatform platform, int major, int minor,
                            std::string_view servicePack) {
  std::string tag = VersionTag(platform, major, minor);
  const std::string pack = ShortServicePack(servicePack);
  if (!pack.empty()) tag += " " + pack;
  return tag;
}

std::string scWindowsTag() {
  // There is no Windows version here. The closest facts: the NT platform with the kernel's
  // version numbers and no service pack, so kernels from 5.1 on give "WinXP" (as every later
  // Windows does), 5.0 gives "Win2K" and older kernels "NT4".
  const plat::OsFacts facts = plat::GetOsFacts();
  return scWindowsTagFor(scOsPlatform::WindowsNT, facts.major, facts.minor, "");
}
