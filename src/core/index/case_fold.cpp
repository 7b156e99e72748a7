#include "index/case_fold.h"

#include <locale.h>
#include <wctype.h>

#include "base/utf8.h"

namespace pagehaul {

namespace {

// The C library's case table of Unicode, whatever locale the program runs in.
locale_t unicode_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

std::size_t encoded_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The character at text[at] and its length in bytes; 0 when the bytes there are not one.
std::size_t decode_at(std::string_view text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (lead >= 0xF5) length = 0;
  if (length == 0 || at + length > text.size()) return 0;
  c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  return encoded_length(c) == length ? length : 0;
}

// Chinese, Japanese and Korean, their signs and fullwidth forms have no case:
// passed over without a look-up.
bool caseless(char32_t c) { return c >= 0x2E80 && c < 0xFF00; }

}  // namespace

CaseFold fold_needed(std::string_view term) {
  CaseFold how = CaseFold::kNone;
  const locale_t locale = unicode_locale();
  for (std::size_t at = 0; at < term.size();) {
    const unsigned char b = static_cast<unsigned char>(term[at]);
    if (b < 0x80) {
      if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) how = CaseFold::kAscii;
      ++at;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = decode_at(term, at, c);
    if (length == 0) return CaseFold::kFull;
    if (!caseless(c) &&
        (locale == static_cast<locale_t>(nullptr) || static_cast<char32_t>(towlower_l(c, locale)) != c ||
         static_cast<char32_t>(towupper_l(c, locale)) != c))
      return CaseFold::kFull;
    at += length;
  }
  return how;
}

std::string fold_case(std::string_view text, CaseFold how) {
  if (how == CaseFold::kNone) return std::string(text);
  std::string out(text);
  if (how == CaseFold::kAscii) {
    // Without a branch, so that the compiler does it many bytes at a time.
    for (char& c : out) {
      const auto u = static_cast<unsigned char>(c);
      c = static_cast<char>(u | (static_cast<unsigned char>(u - 'A') < 26 ? 0x20 : 0));
    }
    return out;
  }
  const locale_t locale = unicode_locale();
  std::string lower;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') out[at] = static_cast<char>(b - 'A' + 'a');
      ++at;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = decode_at(text, at, c);
    if (length == 0) {
      ++at;
      continue;
    }
    if (!caseless(c) && locale != static_cast<locale_t>(nullptr)) {
      const char32_t folded = static_cast<char32_t>(towlower_l(c, locale));
      if (folded != c && encoded_length(folded) == length) {
        lower.clear();
        append_utf8(lower, folded);
        out.replace(at, length, lower);
      }
    }
    at += length;
  }
  return out;
}

}  // namespace pagehaul
