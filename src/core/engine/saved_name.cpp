#include "engine/saved_name.h"

#include <cstdint>
#include <cstdio>

#include "base/address_key.h"
#include "base/utf8.h"

namespace pagehaul {

namespace {

// The longest extension a shortened name keeps ("." included); a longer tail
// behind the last "." is part of the name, not a type.
constexpr std::size_t kExtensionMax = 32;
// "~" and eight hex digits.
constexpr std::size_t kMarkBytes = 9;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Characters that are legal in a name but would hide, break or disguise it:
// the C0 and C1 controls, DEL, and the bidirectional embeddings, overrides and
// isolates that make "txt.exe" show as something else.
bool is_unwanted(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Whether text is well-formed UTF-8 (RFC 3629: shortest forms, no surrogates,
// nothing above U+10FFFF) holding no unwanted character, "/" or "\".
bool is_safe_utf8_name(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte
    unsigned char high = 0xBF;
    if (b0 < 0x80) {
      cp = b0;
      length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1F;
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0F;
      length = 3;
      if (b0 == 0xE0) low = 0xA0;   // over-long
      if (b0 == 0xED) high = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07;
      length = 4;
      if (b0 == 0xF0) low = 0x90;   // over-long
      if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (is_unwanted(cp) || cp == '/' || cp == '\\') return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string decoded_file_name(std::string_view encoded_name) {
  if (encoded_name.find('%') == std::string_view::npos) return std::string(encoded_name);
  std::string decoded = percent_decoded(encoded_name);
  if (decoded.empty() || decoded.front() == '.' || !is_safe_utf8_name(decoded)) return std::string(encoded_name);
  return decoded;
}

std::string fit_file_name(std::string name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  if (max_bytes <= kMarkBytes) return std::string(cut_utf8(name, max_bytes));

  std::string_view stem = name;
  std::string_view extension;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kExtensionMax &&
      name.size() - dot + kMarkBytes < max_bytes) {
    stem = std::string_view(name).substr(0, dot);
    extension = std::string_view(name).substr(dot);
  }
  char mark[kMarkBytes + 1];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(AddressKey::of(name).a >> 32));

  std::string fitted(cut_utf8(stem, max_bytes - kMarkBytes - extension.size()));
  // Not one character of the name beside its extension: the name goes first.
  if (fitted.empty() && !extension.empty()) {
    extension = {};
    fitted = cut_utf8(name, max_bytes - kMarkBytes);
  }
  fitted += mark;
  fitted += extension;
  return fitted;
}

}  // namespace pagehaul
