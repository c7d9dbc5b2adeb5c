/*
 * Converts between UTF-8 and UTF-16LE and upper-cases names for case-insensitive comparison.
 * DecodeUtf8 is the single decoder behind every function. It advances a position by one code point
 * and turns each malformed byte into U+FFFD, so the converters never fail. AppendUtf8 is the
 * matching encoder. UpperCase folds ASCII directly and other characters through a C.UTF-8 locale
 * held in a function-local static, so the process locale has no effect.
 */
#include "registry_text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "plat/ascii.h"

namespace plat::reg::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it; invalid input yields U+FFFD and one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos, bool* valid = nullptr) {
  // A failure consumes one byte only, so decoding resumes at the next byte.
  auto fail = [&] {
    ++pos;
    if (valid) *valid = false;
    return kReplacement;
  };
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return fail();
  }
  // The last continuation byte sits at pos + extra, which must lie inside s.
  if (pos + extra >= s.size()) return fail();
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return fail();
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // kMin is indexed by the continuation count and rejects overlong forms. C0 80 decodes to 0,
  // which is below 0x80, and fails. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and passes. Surrogates
  // and values above U+10FFFF fail too.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
  pos += extra + 1;
  return cp;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A C.UTF-8 locale object for towupper_l, independent of the process's own locale.
class UnicodeCase {
 public:
  UnicodeCase() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~UnicodeCase() {
    if (locale_) freelocale(locale_);
  }
  UnicodeCase(const UnicodeCase&) = delete;
  UnicodeCase& operator=(const UnicodeCase&) = delete;

  char32_t Upper(char32_t cp) const {
    // ASCII is folded here without consulting the locale.
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
    // Windows' case table covers the Basic Multilingual Plane only.
    if (!locale_ || cp > 0xFFFF) return cp;
    const auto up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale_));
    // Keep names in the plane they came from, as the one-to-one table does.
    return up > 0xFFFF ? cp : up;
  }

 private:
  locale_t locale_;
};

}  // namespace

void AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out) {
  auto put = [&](char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    // Example: U+1F600 gives v = 0xF600, so the pair is 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200
    // = 0xDE00, each written low byte first.
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      put(0xD800 + (v >> 10));
      put(0xDC00 + (v & 0x3FF));
    } else {
      put(cp);
    }
  }
}

std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t bytes) {
  std::string out;
  out.reserve(bytes / 2);
  const std::size_t units = bytes / 2;
  auto unit = [&](std::size_t i) -> char32_t { return data[2 * i] | (data[2 * i + 1] << 8); };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    // A high surrogate combines only with a low one that follows it. Either half alone becomes
    // U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    AppendUtf8(u, out);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  bool valid = true;
  // Stops at the first failure, which is what sets valid to false.
  for (std::size_t pos = 0; pos < text.size() && valid;) DecodeUtf8(text, pos, &valid);
  return valid;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  // Each invalid byte counts as one unit, since each becomes one U+FFFD.
  for (std::size_t pos = 0; pos < utf8.size();) n += DecodeUtf8(utf8, pos) >= 0x10000 ? 2 : 1;
  return n;
}

std::string UpperCase(std::string_view utf8) {
  static const UnicodeCase unicodeCase;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out += ascii::ToUpper(static_cast<char>(b));
      ++pos;
      continue;
    }
    // A malformed byte becomes U+FFFD here, so the result can differ from the input even where
    // nothing is lower-case.
    AppendUtf8(unicodeCase.Upper(DecodeUtf8(utf8, pos)), out);
  }
  return out;
}

}  // namespace plat::reg::detail
