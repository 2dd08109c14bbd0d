/*
 * Joins repeated headers in the order sent: "a" then "b" gives "a, b"; leading empty values add no
 * separator.
 */
#include "server/HttpMessage.h"

#include "values/Text.h"

namespace fa {

std::string HttpRequest::Header(std::string_view name) const {
  std::string joined;
  for (const auto& [key, value] : headers) {
    if (!EqualsIgnoreCase(key, name)) continue;
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

}  // namespace fa
