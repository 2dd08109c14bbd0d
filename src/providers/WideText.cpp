/*
 * Converts whole strings between UTF-8 and UTF-16, one code point at a time. The constructor fills
 * a zero-terminated buffer that the object owns, while ToUtf8 works on the caller's units and
 * keeps nothing.
 */
#include "providers/WideText.h"

#include "values/Text.h"

namespace fa {

namespace {

static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC API is expected to speak UTF-16");

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Each continuation byte carries six bits: U+20AC becomes E2 82 AC.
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
  // No code point needs more units than it had bytes, so this suffices with the terminator.
  units_.reserve(utf8.size() + 1);
  while (!utf8.empty()) {
    // A malformed sequence becomes U+FFFD, one byte of it at a time.
    const char32_t code = TakeCodePoint(utf8).value_or(kReplacement);
    if (code < 0x10000) {
      units_.push_back(static_cast<SQLWCHAR>(code));
    } else {
      // U+1F600 leaves offset 0xF600, which splits into D83D and DE00.
      const char32_t offset = code - 0x10000;
      units_.push_back(static_cast<SQLWCHAR>(0xD800 + (offset >> 10)));
      units_.push_back(static_cast<SQLWCHAR>(0xDC00 + (offset & 0x3FF)));
    }
  }
  // Length() subtracts this unit, so it must be there even for empty text.
  units_.push_back(0);
}

std::string WideText::ToUtf8(const SQLWCHAR* units, std::size_t length) {
  std::string out;
  // Three bytes per unit is the upper bound; a surrogate pair needs four for two.
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t unit = units[i];
    // The bounds test comes first, so a high half at the end is not paired with a unit past it.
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
