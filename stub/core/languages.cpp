/*
 * Maps language ids to rows of a fixed language table and stores the chosen language. Rows are
 * indexes of kLanguages, and row 0 ("other") is what every unknown row, code or id falls back to.
 * LanguageRowByLangId looks an id up in three tables in turn, each giving a code that
 * LanguageRowByCode turns into a row. UserLanguageRow applies this to the user's interface
 * language, and WriteInstallLanguage writes a row's name to the registry.
 */
#include "stub/core/languages.h"

#include <algorithm>
#include <array>

#include "plat/sysinfo.h"
#include "stub/core/registry.h"

namespace stubframework::utils {

namespace {

// The order here gives the row numbers: "en" is row 1, "zh" row 12 and "tw" row 13, so inserting a
// language shifts every row after it.
constexpr std::array<Language, kLanguageCount> kLanguages{{
    {"other", "Other"}, {"en", "English"}, {"fr", "French"}, {"de", "German"}, {"it", "Italian"},
    {"jp", "Japanese"}, {"es", "Spanish"}, {"pt", "Portuguese"}, {"nl", "Dutch"}, {"ko", "Korean"},
    {"ru", "Russian"}, {"cs", "Czech"}, {"zh", "Simplified Chinese"}, {"tw", "Traditional Chinese"},
    {"af", "Afrikaans"}, {"sq", "Albanian"}, {"am", "Amharic"}, {"ar", "Arabic"},
    {"hy", "Armenian"}, {"as", "Assamese"}, {"ba", "Bashkir"}, {"eu", "Basque"},
    {"be", "Belarusian"}, {"bn", "Bengali"}, {"br", "Breton"}, {"bs", "Bosnian"},
    {"bg", "Bulgarian"}, {"ca", "Catalan"}, {"co", "Corsican"}, {"hr", "Croatian"},
    {"da", "Danish"}, {"dv", "Divehi"}, {"et", "Estonian"}, {"fi", "Finnish"}, {"fy", "Frisian"},
    {"gl", "Galician"}, {"ka", "Georgian"}, {"el", "Greek"}, {"kl", "Greenlandic"},
    {"gu", "Gujarati"}, {"ha", "Hausa"}, {"he", "Hebrew"}, {"hi", "Hindi"}, {"hu", "Hungarian"},
    {"is", "Icelandic"}, {"ig", "Igbo"}, {"id", "Indonesian"}, {"iu", "Inuktitut"}, {"ga", "Irish"},
    {"kn", "Kannada"}, {"ks", "Kashmiri"}, {"kk", "Kazakh"}, {"km", "Khmer"}, {"rw", "Kinyarwanda"},
    {"ky", "Kyrgyz"}, {"lo", "Lao"}, {"lv", "Latvian"}, {"lt", "Lithuanian"},
    {"lb", "Luxembourgish"}, {"mk", "Macedonian"}, {"ms", "Malay"}, {"ml", "Malayalam"},
    {"mt", "Maltese"}, {"mi", "Maori"}, {"mr", "Marathi"}, {"mn", "Mongolian"}, {"ne", "Nepali"},
    {"no", "Norwegian"}, {"oc", "Occitan"}, {"or", "Oriya"}, {"ps", "Pashto"}, {"fa", "Persian"},
    {"pl", "Polish"}, {"pa", "Punjabi"}, {"qu", "Quechua"}, {"ro", "Romanian"}, {"rm", "Romansh"},
    {"se", "Sami"}, {"sa", "Sanskrit"}, {"gd", "Scottish Gaelic"}, {"sr", "Serbian"},
    {"sd", "Sindhi"}, {"si", "Sinhalese"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"st", "Sotho"},
    {"sw", "Swahili"}, {"sv", "Swedish"}, {"tg", "Tajik"}, {"ta", "Tamil"}, {"tt", "Tatar"},
    {"te", "Telugu"}, {"th", "Thai"}, {"bo", "Tibetan"}, {"tn", "Tswana"}, {"tr", "Turkish"},
    {"tk", "Turkmen"}, {"ug", "Uighur"}, {"uk", "Ukrainian"}, {"ur", "Urdu"}, {"uz", "Uzbek"},
    {"vi", "Vietnamese"}, {"cy", "Welsh"}, {"wo", "Wolof"}, {"xh", "Xhosa"}, {"yi", "Yiddish"},
    {"yo", "Yoruba"}, {"zu", "Zulu"},
}};

struct IdToCode {
  std::uint16_t id;
  std::string_view code;
};

// Full language ids that do not follow their primary language.
constexpr IdToCode kFullIds[] = {
    {1028, "tw"}, {3076, "tw"}, {5124, "tw"}, {2052, "zh"}, {4100, "zh"}, {1046, "pt"},
    {2070, "pt"}, {2058, "es"}, {3082, "es"}, {1029, "cs"}, {1031, "de"}, {1033, "en"},
    {1036, "fr"}, {1040, "it"}, {1041, "jp"}, {1042, "ko"}, {1043, "nl"}, {1049, "ru"},
};

// Primary language 0x1A covers three languages, told apart by the full id.
constexpr IdToCode kSerboCroatianIds[] = {
    {1050, "hr"}, {4122, "hr"}, {5146, "bs"}, {8218, "bs"}, {2074, "sr"}, {3098, "sr"},
    {6170, "sr"}, {7194, "sr"}, {9242, "sr"}, {10266, "sr"}, {11290, "sr"}, {12314, "sr"},
};
constexpr std::uint16_t kSerboCroatianPrimary = 0x1A;

constexpr IdToCode kPrimaryIds[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x06, "da"}, {0x07, "de"},
    {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"},
    {0x0E, "hu"}, {0x0F, "is"}, {0x10, "it"}, {0x11, "jp"}, {0x13, "nl"}, {0x14, "no"},
    {0x15, "pl"}, {0x16, "pt"}, {0x17, "rm"}, {0x18, "ro"}, {0x19, "ru"}, {0x1B, "sk"},
    {0x1C, "sq"}, {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"}, {0x20, "ur"}, {0x21, "id"},
    {0x22, "uk"}, {0x23, "be"}, {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"},
    {0x28, "tg"}, {0x29, "fa"}, {0x2A, "vi"}, {0x2B, "hy"}, {0x2D, "eu"}, {0x2F, "mk"},
    {0x32, "tn"}, {0x34, "xh"}, {0x35, "zu"}, {0x36, "af"}, {0x37, "ka"}, {0x39, "hi"},
    {0x3A, "mt"}, {0x3B, "se"}, {0x3C, "ga"}, {0x3E, "ms"}, {0x3F, "kk"}, {0x40, "ky"},
    {0x41, "sw"}, {0x42, "tk"}, {0x43, "uz"}, {0x44, "tt"}, {0x45, "bn"}, {0x46, "pa"},
    {0x47, "gu"}, {0x48, "or"}, {0x49, "ta"}, {0x4A, "te"}, {0x4B, "kn"}, {0x4C, "ml"},
    {0x4D, "as"}, {0x4E, "mr"}, {0x4F, "sa"}, {0x50, "mn"}, {0x51, "bo"}, {0x52, "cy"},
    {0x53, "km"}, {0x54, "lo"}, {0x56, "gl"}, {0x59, "sd"}, {0x5B, "si"}, {0x5D, "iu"},
    {0x5E, "am"}, {0x60, "ks"}, {0x61, "ne"}, {0x62, "fy"}, {0x63, "ps"}, {0x65, "dv"},
    {0x68, "ha"}, {0x6A, "yo"}, {0x6B, "qu"}, {0x6C, "st"}, {0x6D, "ba"}, {0x6E, "lb"},
    {0x6F, "kl"}, {0x70, "ig"}, {0x78, "yi"}, {0x7E, "br"}, {0x80, "ug"}, {0x81, "mi"},
    {0x82, "oc"}, {0x83, "co"}, {0x87, "rw"}, {0x88, "wo"}, {0x91, "gd"},
};

// Linear search: the first row with the id wins, and N is deduced from the array's size.
template <std::size_t N>
std::optional<std::string_view> CodeFor(const IdToCode (&table)[N], std::uint16_t id) {
  for (const auto& row : table) {
    if (row.id == id) return row.code;
  }
  return std::nullopt;
}

}  // namespace

const Language& LanguageAt(int row) {
  // An out-of-range row gives row 0 rather than failing.
  if (row < 0 || row >= kLanguageCount) return kLanguages[0];
  return kLanguages[static_cast<std::size_t>(row)];
}

int LanguageRowByCode(std::string_view code) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    // The comparison is exact and case-sensitive; an unknown code gives 0, the same row as
    // "other".
    if (kLanguages[i].code == code) return static_cast<int>(i);
  }
  return 0;
}

int LanguageRowByLangId(std::uint16_t langId) {
  // Full ids are tried first, so 1028 (0x0404) gives "tw", row 13, where its primary 0x04 alone
  // would give "zh".
  if (auto code = CodeFor(kFullIds, langId)) return LanguageRowByCode(*code);
  // The primary language is the low 10 bits: 3081 (0x0C09) is not a full id and gives primary
  // 0x09, "en", row 1.
  const auto primary = static_cast<std::uint16_t>(langId & 0x3FF);
  // Within 0x1A only full ids decide, so 5146 (0x141A) gives "bs"; any other id of this group
  // gives 0 without trying the primary table.
  if (primary == kSerboCroatianPrimary) {
    auto code = CodeFor(kSerboCroatianIds, langId);
    return code ? LanguageRowByCode(*code) : 0;
  }
  if (auto code = CodeFor(kPrimaryIds, primary)) return LanguageRowByCode(*code);
  return 0;
}

// Gives 0 when the user's interface language maps to no row.
int UserLanguageRow() { return LanguageRowByLangId(plat::UserUiLanguageId()); }

bool WriteInstallLanguage(std::string_view baseKey, int row) {
  // The table name, such as "French", is written under install_language, not the code; an
  // out-of-range row writes "Other".
  return WriteRegValue(baseKey, "install_language", LanguageAt(row).name, false);
}

}  // namespace stubframework::utils
