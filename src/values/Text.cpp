/*
 * Text helpers that work byte by byte and do not depend on the locale. Case and character classes
 * cover ASCII only, so other bytes pass through unchanged and compare exactly. The UTF-8 check
 * repeatedly takes one code point off the front of the text.
 */
#include "values/Text.h"

namespace fa {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// An empty `part` is found in every text, even an empty one.
bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (EqualsIgnoreCase(text.substr(at, part.size()), part)) return true;
  }
  return false;
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

// Removes spaces only, so tabs and line breaks stay, unlike in TrimSpace. The result is a view
// into the caller's text.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || !(IsLetter(name.front()) || name.front() == '_')) return false;
  for (const char c : name.substr(1)) {
    if (!(IsLetter(c) || IsDigit(c) || c == '_')) return false;
  }
  return true;
}

namespace {

// The length of the UTF-8 sequence that `lead` opens and the least code
// point of that length (anything lower is an overlong form); a length of 0
// for a byte that opens none.
struct Utf8Lead {
  std::size_t length;
  char32_t least;
};

Utf8Lead LeadOf(unsigned char lead) {
  if (lead < 0x80) return {1, 0};
  if ((lead & 0xE0) == 0xC0) return {2, 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, 0x10000};
  return {0, 0};
}

}  // namespace

// Requires a text that is not empty. Success removes the whole sequence, while failure removes one
// byte, so a caller that continues after an error still advances.
std::optional<char32_t> TakeCodePoint(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const Utf8Lead sequence = LeadOf(lead);
  const auto malformed = [&text]() -> std::optional<char32_t> {
    text.remove_prefix(1);
    return std::nullopt;
  };
  if (sequence.length == 0 || sequence.length > text.size()) return malformed();
  // The mask keeps the lead byte's payload bits. For C3 A9 it is 0x7F >> 2 = 0x1F, which leaves 3;
  // the next byte adds 0x29, giving 0xE9.
  char32_t code = sequence.length == 1 ? lead : lead & (0x7F >> sequence.length);
  for (std::size_t i = 1; i < sequence.length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return malformed();
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the end of Unicode. C0 80 decodes to 0,
  // below the least value of 0x80 for two bytes.
  if (code < sequence.least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return malformed();
  }
  text.remove_prefix(sequence.length);
  return code;
}

// Works on its own copy of the view, so the caller's stays as it was; empty text counts as valid.
bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    if (!TakeCodePoint(text)) return false;
  }
  return true;
}

}  // namespace fa
