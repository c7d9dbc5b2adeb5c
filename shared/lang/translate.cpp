// The translated string table, its look-up, and the toolkit's translations routed through it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <wx/arrstr.h>
#include <wx/buffer.h>
#include <wx/translation.h>

#include "shared/lang/langstate.h"

namespace sc::lang {

namespace {

// Column 0 holds the English key, and the column at a language index holds that language's UTF-8
// text.
struct StringRow {
  const char* cells[scLanguageCount];
};

constexpr StringRow kStrings[] = {
#include "shared/lang/strings.inc"
};
constexpr int kRowCount = static_cast<int>(std::size(kStrings));

// Longest translation that a look-up converts.
constexpr size_t kMaxTranslationLength = 16384;

// The English column is converted to UTF-16 once, on first call, and kept for the process.
// kStrings must be sorted ascending by these code units for CandidateRow's binary search to work.
const std::vector<std::u16string>& EnglishKeys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> all;
    for (const StringRow& row : kStrings) all.push_back(ToUtf16(wxString::FromUTF8(row.cells[0])));
    return all;
  }();
  return keys;
}

// The last row not greater than `text`; the first row when `text` is smaller than all.
int CandidateRow(const std::u16string& text) {
  const auto& keys = EnglishKeys();
  // candidate starts at 0, so text smaller than every key gives row 0, which FindRow then rejects.
  // Example with keys "A", "C", "E" and text "D": mid=1 ("C" < "D") sets candidate=1 and low=2;
  // mid=2 ("E" > "D") sets high=1; the loop ends and returns 1.
  int low = 0, high = kRowCount - 1, candidate = 0;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int order = keys[static_cast<size_t>(mid)].compare(text);
    if (order == 0) return mid;
    if (order < 0) {
      candidate = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return candidate;
}

int FindRow(const wxString& text) {
  const int row = CandidateRow(ToUtf16(text));
  // The search itself is case-sensitive, and only the row it lands on is compared
  // case-insensitively. A case variant of a key therefore matches only when no other key sorts
  // between the variant and that key.
  return wxString::FromUTF8(kStrings[row].cells[0]).IsSameAs(text, false) ? row : -1;
}

// The UTF-8 cell converted, or empty when it is empty, invalid or too long.
wxString ConvertCell(const char* cell) {
  // An empty result also means "not yet converted" in the row cache, so a missing or rejected cell
  // is converted again on every call.
  if (!cell || !*cell) return wxString();
  const wxString converted = wxString::FromUTF8(cell);
  // A translation longer than kMaxTranslationLength characters counts as missing, and scTranslate
  // then returns the English text.
  return converted.length() > kMaxTranslationLength ? wxString() : converted;
}

// --- the toolkit's translations ---

// Serialises messages as a GNU message catalogue, the form the toolkit loads.
wxScopedCharBuffer BuildMessageCatalogue(const std::map<std::string, std::string>& messages) {
  const auto count = static_cast<wxUint32>(messages.size());
  const wxUint32 originalsAt = 28;
  // The layout is a 28-byte header of seven 32-bit fields, then a (length, offset) pair for each
  // original, then one for each translation, then the string data. With 3 messages, the originals
  // table is at 28, the translations table at 52 and the data at 76.
  const wxUint32 translationsAt = originalsAt + 8 * count;
  wxUint32 dataAt = translationsAt + 8 * count;

  // The header is pre-sized and zero-filled up to the data start, so put32 can write both tables
  // in place.
  std::string header(dataAt, '\0');
  std::string data;
  auto put32 = [&](size_t at, wxUint32 value) { std::memcpy(&header[at], &value, 4); };
  put32(0, 0x950412de);  // magic, in this machine's byte order
  put32(4, 0);           // revision
  put32(8, count);
  put32(12, originalsAt);
  put32(16, translationsAt);
  put32(20, 0);  // no hash table
  put32(24, dataAt);

  auto addString = [&](size_t tableAt, const std::string& text) {
    put32(tableAt, static_cast<wxUint32>(text.size()));
    // Offsets are absolute within the file. Each string is followed by a NUL that its stored
    // length does not count.
    put32(tableAt + 4, dataAt + static_cast<wxUint32>(data.size()));
    data += text;
    data += '\0';
  };
  size_t index = 0;
  for (const auto& [original, translation] : messages) {
    addString(originalsAt + 8 * index, original);
    ++index;
  }
  index = 0;
  // Both loops walk the same map, so entry i of both tables belongs to the same pair, and the
  // originals come out in the map's byte order.
  for (const auto& [original, translation] : messages) {
    addString(translationsAt + 8 * index, translation);
    ++index;
  }
  const std::string all = header + data;
  // The buffer takes the copy over and frees it with free().
  char* bytes = static_cast<char*>(std::malloc(all.size()));
  std::memcpy(bytes, all.data(), all.size());
  return wxScopedCharBuffer::CreateOwned(bytes, all.size());
}

// Every row of the current language, under its English text and, as the menu variant, with a
// leading "&": the toolkit asks by exact text.
std::map<std::string, std::string> CurrentLanguageMessages() {
  std::map<std::string, std::string> messages;
  // The empty original carries the catalogue header, which names UTF-8 as the charset.
  messages[""] = "Content-Type: text/plain; charset=UTF-8\n";
  for (const StringRow& row : kStrings) {
    const wxString english = wxString::FromUTF8(row.cells[0]);
    const wxString translated = scTranslate(english);
    // Rows whose result equals the English text are left out: those seen while language 0 is
    // current, and rows with a missing or over-long cell. For example, "Open" is stored under both
    // "Open" and "&Open".
    if (translated == english) continue;
    messages[english.utf8_string()] = translated.utf8_string();
    messages["&" + english.utf8_string()] = translated.utf8_string();
  }
  return messages;
}

constexpr char kDomain[] = "quillmark";

class StringTableLoader : public wxTranslationsLoader {
 public:
  wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
    // The catalogue reflects the language that is current when the toolkit asks for it.
    if (domain != kDomain) return nullptr;
    return wxMsgCatalog::CreateFromData(BuildMessageCatalogue(CurrentLanguageMessages()), domain);
  }

  wxArrayString GetAvailableTranslations(const wxString& domain) const override {
    wxArrayString languages;
    // While language 0 is current, no translation is offered.
    if (domain == kDomain && scGetLanguage() != 0) languages.Add(scLocaleCode(scCurrentLanguageIndex));
    return languages;
  }
};

}  // namespace

std::u16string ToUtf16(const wxString& text) {
  std::u16string out;
  for (wxUniChar ch : text) {
    const wxUint32 cp = ch.GetValue();
    // Example: U+1F600 gives cp-0x10000 = 0xF600, so the high unit is 0xD800+0x3D = 0xD83D and the
    // low unit is 0xDC00+0x200 = 0xDE00.
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

void ClearCache() {
  State& state = GetState();
  // The row cache is resized to kRowCount empty entries, while the name cache keeps its size and
  // only has each entry emptied.
  state.rowCache.assign(kRowCount, wxString());
  for (wxString& name : state.nameCache) name.clear();
}

void InstallToolkitTranslations() {
  auto* translations = new wxTranslations;
  translations->SetLoader(new StringTableLoader);
  // The language is set before AddCatalog, so the loader builds the catalogue for this language.
  translations->SetLanguage(scLocaleCode(scCurrentLanguageIndex));
  translations->AddCatalog(kDomain, wxLANGUAGE_ENGLISH_US);
  wxTranslations::Set(translations);
}

}  // namespace sc::lang

using sc::lang::GetState;

wxString scTranslate(const wxString& text) {
  sc::lang::State& state = GetState();
  // Language 0 returns the text as given, without any search.
  if (state.current == 0) return text;
  const int row = sc::lang::FindRow(text);
  if (row < 0) return text;
  // The whole cache is dropped when the language changes, because entries hold the previous
  // language's text.
  if (state.cacheLanguage != state.current) {
    sc::lang::ClearCache();
    state.cacheLanguage = state.current;
  }
  // This also covers a cache that was never filled, so the index below is always in range.
  if (state.rowCache.size() != static_cast<size_t>(sc::lang::kRowCount)) sc::lang::ClearCache();
  wxString& cached = state.rowCache[static_cast<size_t>(row)];
  if (cached.empty()) cached = sc::lang::ConvertCell(sc::lang::kStrings[row].cells[state.current]);
  return cached.empty() ? text : cached;
}

wxString scTranslateMenuText(const wxString& text) {
  // Only one leading "&" is removed and it is not put back, so "&Open" and "Open" give the same
  // result.
  if (text.StartsWith("&")) return scTranslate(text.Mid(1));
  return scTranslate(text);
}

int scTesting::StringTableRowCount() {
  return sc::lang::kRowCount;
}

const char* scTesting::StringTableCell(int row, int language) {
  // Both indices are used unchecked, so callers must keep row below StringTableRowCount() and
  // language below scLanguageCount.
  return sc::lang::kStrings[row].cells[language];
}
