// Translation of the component's Chinese message texts into the caller's
// language through the thread's resource loader ("LumoRESLOADER.Loader").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/Variant.h"

namespace fa {

// `text` in `language`: unchanged for Chinese ("CHS" in any case) and for a
// text of blanks only (which gives the empty text). Otherwise the outer
// blanks and the quotes among the first and last two characters are kept
// around the translation of what lies between, single quotes there counting
// as blanks. The loader is created once per thread and language. When no
// translation can be had, the result is that inner key. Never throws.
std::string LocalizeText(std::string_view text, std::string_view language) noexcept;

// LocalizeText of `text`, then "%1" replaced by the first element of
// `arguments` (an array of values). Note the order: language first.
std::string LocalizeFormat(std::string_view language, std::string_view text,
                           const Variant& arguments) noexcept;

// Removes the blanks (U+0020 only) at the start of `text` (`leading`) or at
// its end, and returns how many there were.
std::int32_t StripBlanks(std::string& text, bool leading);

}  // namespace fa
