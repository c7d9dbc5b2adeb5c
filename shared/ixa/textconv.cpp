/*
 * Converts between wide and 8-bit text in two ways. ToNarrow and ToWide use the current locale's
 * multibyte conversion, with a fallback of byte for code, so bytes the locale cannot decode
 * survive a round trip. ToDiskPath and FromDiskPath encode and decode UTF-8 by hand, independent
 * of the locale.
 */
#include "shared/ixa/textconv.h"

#include <climits>
#include <cwchar>

namespace ixa {

std::string ToNarrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (wchar_t c : text) {
    std::size_t n = std::wcrtomb(bytes, c, &state);
    if (n == static_cast<std::size_t>(-1)) {
      // ToWide keeps a stray byte as the character of the same code: give it back unchanged.
      out.push_back(c >= 0 && c < 0x100 ? static_cast<char>(c) : '?');
      // After wcrtomb fails the shift state is unspecified, so it starts afresh for the next
      // character.
      state = {};
    } else {
      out.append(bytes, n);
    }
  }
  return out;
}

std::wstring ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < text.size()) {
    wchar_t c = 0;
    std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
    // Invalid (-1) and cut-off (-2) sequences keep only this byte, as the code of the same value,
    // and step on by one byte: a stray 0xFF becomes L'\xFF', which ToNarrow gives back as 0xFF.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
      state = {};
      ++i;
    } else {
      out.push_back(c);  // n == 0 is an embedded NUL
      // A NUL converts with a return of 0 but still occupies one byte, so stepping by n alone
      // would never move on.
      i += n == 0 ? 1 : n;
    }
  }
  return out;
}

std::string ToDiskPath(std::wstring_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<char32_t>(path[i]);
    // Surrogate pairs, where wchar_t is 16 bits wide.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size()) {
      auto low = static_cast<char32_t>(path[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // Lone surrogates and values past U+10FFFF are written as U+FFFD, so the output stays valid
    // UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring FromDiskPath(std::string_view path) {
  std::wstring out;
  out.reserve(path.size());
  std::size_t i = 0;
  auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(path[k]); };
  while (i < path.size()) {
    unsigned char lead = byteAt(i);
    // The number of extra bytes comes from the lead byte's high bits: 110xxxxx gives one, 1110xxxx
    // two and 11110xxx three; continuation bytes and 0xF8 and above give -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + extra < path.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char next = byteAt(i + k);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // Any bad or cut-off sequence yields one U+FFFD and skips only the lead byte, so the bytes
    // after it are decoded afresh.
    if (!valid) {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    i += extra + 1;
    if constexpr (sizeof(wchar_t) == 2) {
      // Codes above U+FFFF become a surrogate pair, the inverse of ToDiskPath's joining: 0x1F600
      // gives 0xD83D then 0xDE00.
      if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace ixa
