/*
 * Tests the system-information functions. It covers locale names to language ids, territories to
 * geo ids, and the user's language and geo taken from locale variables. It also covers OS facts
 * read from an os-release file named by OS_RELEASE_FILE, and machine and volume queries.
 * LocaleEnvironment clears the locale variables so each case sees only what it sets, and
 * OsFactsTest removes OS_RELEASE_FILE after each test.
 */
#include "plat/sysinfo.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "sandbox.h"

namespace {

// Sets locale variables for one test and puts the old values back.
class LocaleEnvironment {
 public:
  // Each variable is saved and then unset, so a case starts with none of the four set. The
  // empty-environment case relies on this to get 1033 and -1.
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    // Variables that were unset before are unset again rather than set to an empty string.
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_ADDRESS", "LANG"};
  // Keyed by variable name; nullopt means the variable was absent.
  std::map<std::string, std::optional<std::string>> saved_;
};

// An id is the sublanguage times 1024 plus the primary language. 1033 is 1*1024+9, while 2057 is
// 2*1024+9 for the same language in another territory.
TEST(LanguageIdTest, LocalesMapToWindowsLanguageIds) {
  const struct {
    const char* locale;
    std::uint16_t id;
  } cases[] = {
      {"en_US.UTF-8", 1033}, {"en_GB", 2057},     {"de_DE.UTF-8@euro", 1031}, {"de_AT", 3079},
      {"fr_FR", 1036},       {"fr_CA", 3084},     {"zh_CN.UTF-8", 2052},      {"zh_TW", 1028},
      {"zh_HK", 3076},       {"zh_SG", 4100},     {"ja_JP.eucJP", 1041},      {"ko_KR", 1042},
      {"pt_BR", 1046},       {"pt_PT", 2070},     {"es_ES", 3082},            {"es_MX", 2058},
      {"ru_RU", 1049},       {"cs_CZ", 1029},     {"it_IT", 1040},            {"nl_NL", 1043},
      {"fa_IR", 1065},       {"id_ID", 1057},     {"ar", 1025},               {"ar_EG", 3073},
      {"sr_YU", 2074},       {"sr_RS@latin", 9242}, {"hr_HR", 1050},          {"bs_BA", 5146},
      {"nb_NO", 1044},       {"nn_NO", 2068},     {"uz_UZ@cyrillic", 2115},   {"yi_US", 1085},
      // No territory, or one the table lacks: the language's default id.
      {"de", 1031},          {"zh", 2052},        {"es_XX", 3082},            {"de-CH", 2055},
      // Nothing usable: English (United States).
      {"C", 1033},           {"POSIX", 1033},     {"C.UTF-8", 1033},          {"", 1033},
      {"xx_YY", 1033},
  };
  // Codeset and modifier are ignored when they do not matter ("de_DE.UTF-8@euro" gives 1031). A
  // modifier can still choose the id: "sr_RS@latin" gives 9242, not 2074. A hyphen also separates
  // territory ("de-CH" gives 2055).
  for (const auto& c : cases) EXPECT_EQ(plat::LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

// Every language of the stub's language table has an id whose primary language (the low ten
// bits) is the one that table maps back to that language. Yiddish is left out: Windows gives
// it 0x3D, while the table's 0x78 is Windows' Yi.
TEST(LanguageIdTest, PrimaryLanguagesOfTheStubTable) {
  const std::map<std::string, int> primary = {
      {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
      {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
      {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
      {"nl", 0x13}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18},
      {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
      {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
      {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"tg", 0x28},
      {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"tn", 0x32},
      {"xh", 0x34}, {"zu", 0x35}, {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39}, {"mt", 0x3A},
      {"se", 0x3B}, {"ga", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"ky", 0x40}, {"sw", 0x41},
      {"tk", 0x42}, {"uz", 0x43}, {"tt", 0x44}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47},
      {"or", 0x48}, {"ta", 0x49}, {"te", 0x4A}, {"kn", 0x4B}, {"ml", 0x4C}, {"as", 0x4D},
      {"mr", 0x4E}, {"sa", 0x4F}, {"mn", 0x50}, {"bo", 0x51}, {"cy", 0x52}, {"km", 0x53},
      {"lo", 0x54}, {"gl", 0x56}, {"sd", 0x59}, {"si", 0x5B}, {"iu", 0x5D}, {"am", 0x5E},
      {"ks", 0x60}, {"ne", 0x61}, {"fy", 0x62}, {"ps", 0x63}, {"dv", 0x65}, {"ha", 0x68},
      {"yo", 0x6A}, {"qu", 0x6B}, {"st", 0x6C}, {"ba", 0x6D}, {"lb", 0x6E}, {"kl", 0x6F},
      {"ig", 0x70}, {"br", 0x7E}, {"ug", 0x80}, {"mi", 0x81}, {"oc", 0x82},
      {"co", 0x83}, {"rw", 0x87}, {"wo", 0x88}, {"gd", 0x91},
  };
  // The & 0x3FF keeps only the primary language. For example "bs_BA" gives 5146 = 5*1024+26, and
  // 26 is the 0x1A that hr and sr share.
  for (const auto& [language, id] : primary)
    EXPECT_EQ(plat::LanguageIdFromLocale(language) & 0x3FF, id) << language;
}

TEST(GeoIdTest, TerritoriesMapToWindowsGeoIds) {
  const struct {
    const char* territory;
    int geo;
  } cases[] = {
      {"US", 244}, {"DE", 94},  {"FR", 84},  {"GB", 242}, {"CN", 45}, {"TW", 237},
      {"HK", 104}, {"JP", 122}, {"KR", 134}, {"RU", 203}, {"ES", 217}, {"BR", 32},
      {"CH", 223}, {"de", 94},  {"", -1},    {"XX", -1},  {"USA", -1},
  };
  // Territory codes are matched regardless of case ("de" gives 94). Anything that is not a known
  // two-letter code, including "" and "USA", gives -1.
  for (const auto& c : cases) EXPECT_EQ(plat::GeoIdFromTerritory(c.territory), c.geo) << c.territory;
}

// Language follows LC_ALL, then LC_MESSAGES, then LANG. Geo follows LC_ALL, then LC_ADDRESS, then
// LANG. So LC_MESSAGES=fr_CA changes only the language (3084) and leaves geo at Germany's 94.
TEST(UserLocaleTest, LanguageAndGeoFollowTheLocaleVariables) {
  const struct {
    std::map<std::string, std::string> env;
    std::uint16_t language;
    int geo;
  } cases[] = {
      {{}, 1033, -1},
      {{{"LANG", "de_DE.UTF-8"}}, 1031, 94},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8"}}, 3084, 94},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ADDRESS", "ja_JP.UTF-8"}}, 1031, 122},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, 1028, 237},
      {{{"LANG", "C.UTF-8"}}, 1033, -1},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so each case's variables are undone before the next case sets its
    // own.
    LocaleEnvironment scope;
    for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(plat::UserUiLanguageId(), c.language);
    EXPECT_EQ(plat::UserGeoId(), c.geo);
  }
}

class OsFactsTest : public ::testing::Test {
 protected:
  // Later tests must read the default os-release path, not a file from this test's sandbox.
  ~OsFactsTest() override { unsetenv("OS_RELEASE_FILE"); }
  plat::testing::Sandbox sandbox;
};

TEST_F(OsFactsTest, NameComesFromOsRelease) {
  std::string file = sandbox.path("os-release");
  // Both NAME and PRETTY_NAME are present, and the expected name is PRETTY_NAME's value without
  // the quotes.
  std::ofstream(file) << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  setenv("OS_RELEASE_FILE", file.c_str(), 1);
  auto facts = plat::GetOsFacts();
  EXPECT_EQ(facts.name, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(facts.kernel, "Linux");
  EXPECT_FALSE(facts.isServer);
  std::ostringstream version;
  version << facts.major << "." << facts.minor << "." << facts.build;
  // rfind(text, 0) == 0 is a starts-with test: the release string must begin with
  // "major.minor.build".
  EXPECT_EQ(facts.release.rfind(version.str(), 0), 0u) << facts.release;
  // Only these two machine names are known to be 64-bit, so other machines skip the check.
  if (facts.machine == "x86_64" || facts.machine == "aarch64") {
    EXPECT_TRUE(facts.is64Bit);
  }
}

TEST_F(OsFactsTest, KernelNameWithoutPrettyName) {
  std::string file = sandbox.path("os-release");
  // A file with neither NAME nor PRETTY_NAME makes the name fall back to the kernel name.
  std::ofstream(file) << "ID=custom\n";
  setenv("OS_RELEASE_FILE", file.c_str(), 1);
  EXPECT_EQ(plat::GetOsFacts().name, "Linux");
}

TEST_F(OsFactsTest, MachineAndVolumeFacts) {
  EXPECT_GT(plat::PhysicalMemoryBytes(), 0u);
  EXPECT_FALSE(plat::ComputerName().empty());
  // The user name must match the password entry of the effective uid.
  EXPECT_EQ(plat::UserName(), getpwuid(geteuid())->pw_name);

  auto free = plat::FreeDiskSpace(sandbox.root());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  // A missing path gives an empty result rather than zero free bytes.
  EXPECT_FALSE(plat::FreeDiskSpace(sandbox.path("missing")));
  EXPECT_FALSE(plat::IsReadOnlyVolume(sandbox.root()));
  // A missing path counts as not read-only.
  EXPECT_FALSE(plat::IsReadOnlyVolume(sandbox.path("missing")));
}

}  // namespace
