#include "status/CodeFormat.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace fa {

namespace {

// One character of UTF-8 text: its code point (none when the bytes are not
// UTF-8) and how many bytes it takes.
struct Character {
  std::optional<char32_t> code_point;
  std::size_t size;
};

Character CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = 0;
  char32_t value = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    value = lead & 0x07;
  } else {
    return {std::nullopt, 1};
  }
  if (at + size > text.size()) return {std::nullopt, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {std::nullopt, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, size};
}

// C0, DEL and C1.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The white space a segment may not begin or end with: the ASCII blank and
// Unicode's space separators (the full-width space among them). Tabs and
// line breaks are control characters, refused anywhere.
bool IsSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether one segment (the text between two dots) keeps the rule.
bool IsWellFormedSegment(std::string_view segment) {
  if (segment.empty()) return false;
  std::optional<char32_t> first;
  std::optional<char32_t> last;
  for (std::size_t at = 0; at < segment.size();) {
    const Character character = CharacterAt(segment, at);
    if (character.code_point && IsControl(*character.code_point)) return false;
    if (at == 0) first = character.code_point;
    last = character.code_point;
    at += character.size;
  }
  return !(first && IsSpace(*first)) && !(last && IsSpace(*last));
}

}  // namespace

bool CodeFormat::IsWellFormed(std::string_view code) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = code.find('.', start);
    if (!IsWellFormedSegment(code.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string CodeFormat::Printable(std::string_view code) {
  std::string text;
  for (std::size_t at = 0; at < code.size();) {
    const Character character = CharacterAt(code, at);
    if (character.code_point && IsControl(*character.code_point)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X",
                    static_cast<unsigned>(*character.code_point));
      text += escaped;
    } else {
      text.append(code.substr(at, character.size));
    }
    at += character.size;
  }
  return text;
}

}  // namespace fa
