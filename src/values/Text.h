// Small text routines that every layer uses: ASCII case folding, trimming
// and the plain-identifier test. ASCII only, as the C locale has them, and
// without a library call per character: keys are compared and folded on
// every value of every row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fa {

// True when the two texts are equal without regard to ASCII case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// True when `part` occurs in `text` without regard to ASCII case.
bool ContainsIgnoreCase(std::string_view text, std::string_view part);
// `text` with its ASCII letters in upper (lower) case.
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);

// `text` without the blanks (U+0020 alone) at either end.
std::string_view TrimBlanks(std::string_view text);
// `text` without the white space (blank, tab, line breaks, form feed) at
// either end.
std::string_view TrimSpace(std::string_view text);

// A letter or "_", then letters, digits and "_": a name that can stand in
// statement text as it is.
bool IsPlainIdentifier(std::string_view name);

// The code point that opens `text`, its bytes taken off the front. None
// when those bytes are not UTF-8 (a stray or missing continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF): then one byte is taken, so
// that decoding resumes at the next byte that may open a character.
// REQUIRES: `text` is not empty.
std::optional<char32_t> TakeCodePoint(std::string_view& text);

// True when the whole of `text` is well-formed UTF-8 (see TakeCodePoint).
bool IsUtf8(std::string_view text);

}  // namespace fa
