/*
 * Converts text between UTF-8 and the UTF-16 units of the wide ODBC calls. Both directions go
 * through whole code points: one decodes UTF-8 and splits large codes into surrogate pairs, the
 * other joins pairs and encodes the result. Malformed input never fails a conversion; it becomes
 * U+FFFD.
 */
#include "platform/providers/WideText.h"

namespace fa {

namespace {

// The surrogate arithmetic below assumes 16-bit units, so a platform with a wider SQLWCHAR must
// fail to compile.
static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC API is expected to speak UTF-16");

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at the front of `text` and removes its bytes; a
// malformed sequence gives U+FFFD and removes one byte, so decoding resumes
// at the next byte that may start a character.
char32_t TakeCodePoint(std::string_view& text) {
  // `text` must not be empty; the caller's loop checks that.
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  }
  std::size_t length = 0;  // 0: not a lead byte
  char32_t code = 0;
  char32_t smallest = 0;  // below it the sequence is an overlong form
  // The lead byte's high bits give the length and its low bits start the code. For C3 A9, 0x1F
  // leaves 3, and adding the six bits 0x29 gives 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
    smallest = 0x10000;
  }
  if (length == 0 || text.size() < length) {
    text.remove_prefix(1);
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) {
      text.remove_prefix(1);
      return kReplacement;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C0 80 would decode to 0, below the smallest two-byte code 0x80, so it is refused; its two
  // bytes then give two replacements.
  if (code < smallest || code > 0x10FFFF || surrogate) {
    text.remove_prefix(1);
    return kReplacement;
  }
  text.remove_prefix(length);
  return code;
}

// Expects a code of at most 0x10FFFF; larger ones would not fit the four-byte form.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

WideText::WideText(std::string_view utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation also covers the
  // terminator.
  units_.reserve(utf8.size() + 1);
  while (!utf8.empty()) {
    const char32_t code = TakeCodePoint(utf8);
    if (code < 0x10000) {
      units_.push_back(static_cast<SQLWCHAR>(code));
    } else {
      // U+1F600 leaves offset 0xF600, whose upper and lower ten bits, 0x3D and 0x200, give D83D
      // DE00.
      const char32_t offset = code - 0x10000;
      units_.push_back(static_cast<SQLWCHAR>(0xD800 + (offset >> 10)));
      units_.push_back(static_cast<SQLWCHAR>(0xDC00 + (offset & 0x3FF)));
    }
  }
  units_.push_back(0);
}

std::string WideText::ToUtf8(const SQLWCHAR* units, std::size_t length) {
  std::string out;
  // The worst case is three bytes for one unit; a pair takes four for two.
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t unit = units[i];
    // The bounds test comes before the look at the next unit, so a high half at the very end is
    // handled as a lone one.
    if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);  // a lone half of a pair
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace fa
