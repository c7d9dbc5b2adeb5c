/*
 * Answers questions about the user, host, operating system, memory, disks and locale from POSIX
 * and Linux calls, shaped as Windows reports them. Locale strings from the environment are split
 * by ParseLocale. They are looked up first among territory and script variants, then among
 * per-language defaults, to give a Windows language id; the territory alone gives a geographic id.
 * Each table is a function-local static built on first use. OS facts combine uname with the
 * PRETTY_NAME line of os-release.
 */
#include "plat/sysinfo.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plat/ascii.h"

namespace plat {

namespace {

// "de_DE.UTF-8@euro" (or "de-DE") split into its language, territory and modifier.
struct LocaleParts {
  std::string language;   // lower case
  std::string territory;  // upper case
  std::string modifier;   // lower case
};

// Example: "de_DE.UTF-8@euro" first loses "@euro" to modifier "euro", then ".UTF-8", then splits
// at '_' into "de" and "DE". The modifier is taken first because erasing from the '.' would drop
// it too. With no '_' or '-', the rest becomes the language and the territory stays empty.
LocaleParts ParseLocale(const std::string& locale) {
  LocaleParts parts;
  std::string rest = locale;
  if (auto at = rest.find('@'); at != std::string::npos) {
    parts.modifier = ascii::Lower(rest.substr(at + 1));
    rest.erase(at);
  }
  if (auto dot = rest.find('.'); dot != std::string::npos) rest.erase(dot);
  auto sep = rest.find_first_of("_-");
  parts.language = ascii::Lower(rest.substr(0, sep));
  if (sep != std::string::npos) parts.territory = ascii::Upper(rest.substr(sep + 1));
  return parts;
}

// The first set locale variable among `names`, as setlocale would take it.
std::string LocaleFromEnvironment(std::initializer_list<const char*> names) {
  // The order of names is their precedence. An empty variable counts as unset, so LC_ALL="" falls
  // through to the next name.
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

// A language's Windows id when the locale names no territory that the variant table knows:
// the language's default sublanguage (the id Windows picks for the neutral language).
const std::unordered_map<std::string_view, std::uint16_t>& DefaultLanguageIds() {
  // Built once, on the first call, and thread-safe under C++11 static initialization. The keys
  // view string literals, so they never dangle. Some languages appear under two codes, such as
  // "iw"/"he", "in"/"id" and "no"/"nb", with the same id.
  static const std::unordered_map<std::string_view, std::uint16_t> table = {
      {"af", 1078}, {"am", 1118}, {"ar", 1025}, {"as", 1101}, {"ba", 1133}, {"be", 1059},
      {"bg", 1026}, {"bn", 1093}, {"bo", 1105}, {"br", 1150}, {"bs", 5146}, {"ca", 1027},
      {"co", 1155}, {"cs", 1029}, {"cy", 1106}, {"da", 1030}, {"de", 1031}, {"dv", 1125},
      {"el", 1032}, {"en", 1033}, {"es", 3082}, {"et", 1061}, {"eu", 1069}, {"fa", 1065},
      {"fi", 1035}, {"fr", 1036}, {"fy", 1122}, {"ga", 2108}, {"gd", 1169}, {"gl", 1110},
      {"gu", 1095}, {"ha", 1128}, {"he", 1037}, {"iw", 1037}, {"hi", 1081}, {"hr", 1050},
      {"hu", 1038}, {"hy", 1067}, {"id", 1057}, {"in", 1057}, {"ig", 1136}, {"ii", 1144}, {"is", 1039},
      {"it", 1040}, {"iu", 1117}, {"ja", 1041}, {"ka", 1079}, {"kk", 1087}, {"kl", 1135},
      {"km", 1107}, {"kn", 1099}, {"ko", 1042}, {"ks", 1120}, {"ky", 1088}, {"lb", 1134},
      {"lo", 1108}, {"lt", 1063}, {"lv", 1062}, {"mi", 1153}, {"mk", 1071}, {"ml", 1100},
      {"mn", 1104}, {"mr", 1102}, {"ms", 1086}, {"mt", 1082}, {"nb", 1044}, {"no", 1044},
      {"nn", 2068}, {"ne", 1121}, {"nl", 1043}, {"oc", 1154}, {"or", 1096}, {"pa", 1094},
      {"pl", 1045}, {"ps", 1123}, {"pt", 1046}, {"qu", 1131}, {"rm", 1047}, {"ro", 1048},
      {"ru", 1049}, {"rw", 1159}, {"sa", 1103}, {"sd", 1113}, {"se", 1083}, {"si", 1115},
      {"sk", 1051}, {"sl", 1060}, {"sq", 1052}, {"sr", 10266}, {"st", 1132}, {"sv", 1053},
      {"sw", 1089}, {"ta", 1097}, {"te", 1098}, {"tg", 1064}, {"th", 1054}, {"tk", 1090},
      {"tn", 1074}, {"tr", 1055}, {"tt", 1092}, {"ug", 1152}, {"uk", 1058}, {"ur", 1056},
      {"uz", 1091}, {"vi", 1066}, {"wo", 1160}, {"xh", 1076}, {"yi", 1085}, {"yo", 1130},
      {"zh", 2052}, {"zu", 1077},
  };
  return table;
}

// Ids of the territorial variants, keyed "language_TERRITORY" or with "@modifier" for the
// scripts that glibc names by modifier (sr@latin, uz@cyrillic, ...).
const std::unordered_map<std::string_view, std::uint16_t>& VariantLanguageIds() {
  // Keys use an upper-case territory and a lower-case modifier, the same case ParseLocale
  // produces, so keys built from its parts can match.
  static const std::unordered_map<std::string_view, std::uint16_t> table = {
      {"ar_SA", 1025}, {"ar_IQ", 2049}, {"ar_EG", 3073}, {"ar_LY", 4097}, {"ar_DZ", 5121},
      {"ar_MA", 6145}, {"ar_TN", 7169}, {"ar_OM", 8193}, {"ar_YE", 9217}, {"ar_SY", 10241},
      {"ar_JO", 11265}, {"ar_LB", 12289}, {"ar_KW", 13313}, {"ar_AE", 14337}, {"ar_BH", 15361},
      {"ar_QA", 16385},
      {"bn_IN", 1093}, {"bn_BD", 2117},
      {"bs@cyrillic", 8218}, {"bs_BA@cyrillic", 8218},
      {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127},
      {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
      {"en_IE", 6153}, {"en_ZA", 7177}, {"en_JM", 8201}, {"en_BZ", 10249}, {"en_TT", 11273},
      {"en_ZW", 12297}, {"en_PH", 13321}, {"en_IN", 16393}, {"en_MY", 17417}, {"en_SG", 18441},
      {"es_ES", 3082}, {"es_MX", 2058}, {"es_GT", 4106}, {"es_CR", 5130}, {"es_PA", 6154},
      {"es_DO", 7178}, {"es_VE", 8202}, {"es_CO", 9226}, {"es_PE", 10250}, {"es_AR", 11274},
      {"es_EC", 12298}, {"es_CL", 13322}, {"es_UY", 14346}, {"es_PY", 15370}, {"es_BO", 16394},
      {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466}, {"es_PR", 20490}, {"es_US", 21514},
      {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},
      {"fr_MC", 6156},
      {"hr_HR", 1050}, {"hr_BA", 4122},
      {"it_IT", 1040}, {"it_CH", 2064},
      {"ms_MY", 1086}, {"ms_BN", 2110},
      {"ne_NP", 1121}, {"ne_IN", 2145},
      {"nl_NL", 1043}, {"nl_BE", 2067},
      {"pa_IN", 1094}, {"pa_PK", 2118},
      {"pt_BR", 1046}, {"pt_PT", 2070},
      {"ro_RO", 1048}, {"ro_MD", 2072},
      {"se_NO", 1083}, {"se_SE", 2107}, {"se_FI", 3131},
      // Serbian: glibc's sr_RS is Cyrillic and sr_ME Latin; "sr_YU" is the old Latin id.
      {"sr@latin", 9242}, {"sr_RS", 10266}, {"sr_RS@latin", 9242}, {"sr_ME", 11290},
      {"sr_ME@latin", 11290}, {"sr_ME@cyrillic", 12314}, {"sr_YU", 2074}, {"sr_CS", 2074},
      {"sr_YU@cyrillic", 3098}, {"sr_CS@cyrillic", 3098}, {"sr_BA", 7194},
      {"sr_BA@latin", 6170},
      {"sv_SE", 1053}, {"sv_FI", 2077},
      {"ta_IN", 1097}, {"ta_LK", 2121},
      {"ur_PK", 1056}, {"ur_IN", 2080},
      {"uz@cyrillic", 2115}, {"uz_UZ@cyrillic", 2115},
      {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
  };
  return table;
}

const std::unordered_map<std::string_view, int>& GeoIds() {
  // Keyed by upper-case two-letter territory codes; GeoIdFromTerritory upper-cases its input
  // before the lookup.
  static const std::unordered_map<std::string_view, int> table = {
      {"AE", 224}, {"AF", 3},   {"AL", 6},   {"AM", 7},   {"AR", 11},  {"AT", 14},
      {"AU", 12},  {"AZ", 5},   {"BA", 25},  {"BD", 23},  {"BE", 21},  {"BG", 35},
      {"BH", 17},  {"BN", 37},  {"BO", 26},  {"BR", 32},  {"BY", 29},  {"CA", 39},
      {"CH", 223}, {"CL", 46},  {"CN", 45},  {"CO", 51},  {"CR", 54},  {"CY", 59},
      {"CZ", 75},  {"DE", 94},  {"DK", 61},  {"DO", 65},  {"DZ", 4},   {"EC", 66},
      {"EE", 70},  {"EG", 67},  {"ES", 217}, {"FI", 77},  {"FR", 84},  {"GB", 242},
      {"GE", 88},  {"GR", 98},  {"HK", 104}, {"HR", 108}, {"HU", 109}, {"ID", 111},
      {"IE", 68},  {"IL", 117}, {"IN", 113}, {"IQ", 121}, {"IR", 116}, {"IS", 110},
      {"IT", 118}, {"JO", 126}, {"JP", 122}, {"KE", 129}, {"KR", 134}, {"KW", 136},
      {"KZ", 137}, {"LB", 139}, {"LK", 42},  {"LT", 141}, {"LU", 147}, {"LV", 140},
      {"LY", 148}, {"MA", 159}, {"MO", 151}, {"MT", 163}, {"MX", 166}, {"MY", 167},
      {"NG", 175}, {"NL", 176}, {"NO", 177}, {"NP", 178}, {"NZ", 183}, {"OM", 164},
      {"PE", 187}, {"PH", 201}, {"PK", 190}, {"PL", 191}, {"PT", 193}, {"PY", 185},
      {"QA", 197}, {"RO", 200}, {"RS", 271}, {"RU", 203}, {"SA", 205}, {"SE", 221},
      {"SG", 215}, {"SI", 212}, {"SK", 143}, {"SY", 222}, {"TH", 227}, {"TN", 234},
      {"TR", 235}, {"TW", 237}, {"UA", 241}, {"US", 244}, {"UY", 246}, {"VE", 249},
      {"VN", 251}, {"YE", 261}, {"ZA", 209},
  };
  return table;
}

// One value of os-release: shell-style, in double or single quotes or bare.
std::string OsReleaseValue(std::string raw) {
  // Quotes count only when both ends carry the same mark, so "'a'" is unwrapped but "\"a'" is
  // returned unchanged. Single-quoted text is returned literally. In double quotes each backslash
  // is dropped and the following character kept, e.g. "x\"y" becomes x"y; a lone backslash at the
  // end stays.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    char quote = raw.front();
    raw = raw.substr(1, raw.size() - 2);
    if (quote == '\'') return raw;
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    return value;
  }
  return raw;
}

std::string PrettyOsName() {
  const char* override = std::getenv("OS_RELEASE_FILE");
  // A non-empty OS_RELEASE_FILE replaces /etc/os-release as the first candidate.
  // /usr/lib/os-release is read only when the first file cannot be opened.
  for (std::string file : {override && *override ? std::string(override) : std::string("/etc/os-release"),
                           std::string("/usr/lib/os-release")}) {
    std::ifstream in(file);
    if (!in) continue;
    std::string line;
    while (std::getline(in, line)) {
      // rfind at position 0 is a prefix test; 12 is the length of "PRETTY_NAME=".
      if (line.rfind("PRETTY_NAME=", 0) == 0) return OsReleaseValue(line.substr(12));
    }
    // The first file that opens ends the search even without a PRETTY_NAME line; GetOsFacts then
    // falls back to the kernel name.
    return {};
  }
  return {};
}

// Reads up to three dot-separated numbers from the front and stops at the first non-digit.
// "6.5.0-14-generic" gives 6, 5 and 0, while "5.15" sets only major and minor. Fields not reached
// keep their earlier values.
void ParseKernelVersion(const std::string& release, OsFacts& facts) {
  int* parts[] = {&facts.major, &facts.minor, &facts.build};
  std::size_t pos = 0;
  for (int* part : parts) {
    if (pos >= release.size() || !std::isdigit(static_cast<unsigned char>(release[pos]))) break;
    std::size_t used = 0;
    *part = std::stoi(release.substr(pos), &used);
    pos += used;
    if (pos >= release.size() || release[pos] != '.') break;
    ++pos;
  }
}

}  // namespace

std::string UserName() {
  // The buffer holds getpwuid_r's string fields. If there is no entry or the call fails, the name
  // comes from USER, and then an empty string.
  std::string buffer(16384, '\0');
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result)
    return result->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string ComputerName() {
  char name[256] = {};
  // The zeroed buffer and a size one short of it keep a terminating NUL even when the host name is
  // truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

OsFacts GetOsFacts() {
  OsFacts facts;
  utsname uts{};
  if (uname(&uts) == 0) {
    facts.kernel = uts.sysname;
    facts.release = uts.release;
    facts.machine = uts.machine;
    // If uname fails, kernel, release and machine stay empty, so is64Bit comes out false and name
    // relies on os-release alone.
    ParseKernelVersion(facts.release, facts);
  }
  // The kernel's machine type, not this build's: a 32-bit program on a 64-bit kernel still
  // reports a 64-bit processor, as Windows' native system info does.
  const std::string& m = facts.machine;
  // "x86_64", "aarch64" and "ppc64le" contain "64"; "s390x" does not, so it is listed on its own.
  facts.is64Bit = m.find("64") != std::string::npos || m == "s390x";
  facts.name = PrettyOsName();
  if (facts.name.empty()) facts.name = facts.kernel;
  return facts;
}

std::uint64_t PhysicalMemoryBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes. Widening before the multiply keeps 32-bit fields from
  // overflowing.
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::optional<std::uint64_t> FreeDiskSpace(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize; returns nullopt when
  // statvfs fails.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

bool IsReadOnlyVolume(const std::string& path) {
  struct statvfs st {};
  // Also false when statvfs fails, so an unreadable path is treated as writable.
  return statvfs(path.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
}

// Keys are tried from most to least specific. "sr_RS.UTF-8@latin" tries "sr_RS@latin", "sr@latin",
// then "sr_RS", and the first hit gives 9242. "de_AT" finds 3079. "de" alone builds no keys and
// takes the default, 1031. An unknown language ends at kEnglishUs.
std::uint16_t LanguageIdFromLocale(const std::string& locale) {
  constexpr std::uint16_t kEnglishUs = 1033;
  LocaleParts parts = ParseLocale(locale);
  // An empty locale, "C" and "POSIX" all count as US English.
  if (parts.language.empty() || parts.language == "c" || parts.language == "posix") return kEnglishUs;
  const auto& variants = VariantLanguageIds();
  // Built even when the territory is empty, but used only when it is not.
  std::string withTerritory = parts.language + "_" + parts.territory;
  std::vector<std::string> keys;
  if (!parts.modifier.empty()) {
    if (!parts.territory.empty()) keys.push_back(withTerritory + "@" + parts.modifier);
    keys.push_back(parts.language + "@" + parts.modifier);
  }
  if (!parts.territory.empty()) keys.push_back(withTerritory);
  for (const auto& key : keys) {
    if (auto it = variants.find(key); it != variants.end()) return it->second;
  }
  const auto& defaults = DefaultLanguageIds();
  if (auto it = defaults.find(parts.language); it != defaults.end()) return it->second;
  return kEnglishUs;
}

int GeoIdFromTerritory(const std::string& territory) {
  const auto& table = GeoIds();
  auto it = table.find(ascii::Upper(territory));
  // -1 marks a territory with no entry, an empty one included.
  return it == table.end() ? -1 : it->second;
}

std::uint16_t UserUiLanguageId() {
  return LanguageIdFromLocale(LocaleFromEnvironment({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

// Windows keeps the home location apart from the UI language; the regional part of the locale
// (LC_ADDRESS) is the closest, then the general locale.
int UserGeoId() {
  LocaleParts parts = ParseLocale(LocaleFromEnvironment({"LC_ALL", "LC_ADDRESS", "LANG"}));
  // A locale without a territory, such as "C" or "de", gives -1.
  return GeoIdFromTerritory(parts.territory);
}

}  // namespace plat
