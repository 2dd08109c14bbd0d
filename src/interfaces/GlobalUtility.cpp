#include "interfaces/GlobalUtility.h"

#include <cctype>

namespace fa {

Variant GlobalUtility::IfNull(const Variant& value, const Variant& fallback) {
  if (value.IsObject()) {
    if (const auto* valued = dynamic_cast<const HasDefaultValue*>(value.ObjectRef().get())) {
      return IfNull(valued->DefaultValue(), fallback);
    }
  }
  return value.IsNull() ? fallback : value;
}

std::int32_t GlobalUtility::TextLength(std::string_view text) {
  std::int32_t count = 0;
  for (const char c : text) {
    // Count every byte that does not continue a multi-byte sequence.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string GlobalUtility::FormatText(std::string_view format, const Variant& arguments) {
  const bool is_array = arguments.Type() == (VT_ARRAY | VT_VARIANT);
  std::string result;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() &&
        std::isdigit(static_cast<unsigned char>(format[i + 1])) && format[i + 1] != '0') {
      std::size_t end = i + 1;
      std::size_t number = 0;
      const std::size_t count = is_array ? arguments.Array().size() : 1;
      while (end < format.size() && std::isdigit(static_cast<unsigned char>(format[end]))) {
        // Past the last argument the number can only grow: stop counting
        // there rather than let it wrap round to a small index.
        if (number <= count) number = number * 10 + static_cast<std::size_t>(format[end] - '0');
        ++end;
      }
      if (number <= count) {
        const Variant& argument = is_array ? arguments.Array()[number - 1] : arguments;
        result += argument.ToText();
        i = end - 1;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}

}  // namespace fa
