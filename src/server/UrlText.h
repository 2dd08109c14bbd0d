// The parts of a request target a route reads: percent-encoded path
// segments and the query's name=value pairs. What does not decode to UTF-8
// text without a NUL is refused here, before any of it reaches a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/HttpMessage.h"

namespace fa {

class UrlText {
 public:
  // `text` with each %XX replaced by its byte (and "+" by a blank when
  // `plus_is_blank`, as in a query); none when an escape is malformed or
  // the result is not UTF-8 or holds a NUL.
  static std::optional<std::string> Decode(std::string_view text, bool plus_is_blank);

  // The query's pairs in their order, decoded; a pair without "=" has an
  // empty value. None when any part does not decode.
  static std::optional<HttpFields> Query(std::string_view query);

  // The whole number `text` spells in decimal, when it is one between
  // `least` and `most`; none for anything else (signs but "-", blanks,
  // fractions).
  static std::optional<std::int64_t> Integer(std::string_view text, std::int64_t least,
                                             std::int64_t most);
};

}  // namespace fa
