/*
 * Splits and decodes the text of a request target. Query cuts the raw query at "&" and at the
 * first "=" and passes both halves to Decode, so one bad escape refuses the whole query. Integer
 * reads plain decimal text within bounds. Nothing is kept between calls.
 */
#include "server/UrlText.h"

#include <charconv>

#include "values/Text.h"

namespace fa {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> UrlText::Decode(std::string_view text, bool plus_is_blank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '%') {
      // Both digits must be there: "%4" is refused, while "%41" ends exactly at the text's end and
      // passes.
      if (at + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[at + 1]);
      const int low = HexValue(text[at + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      at += 2;
    } else {
      decoded += plus_is_blank && c == '+' ? ' ' : c;
    }
  }
  // Checked on the finished text because one character may span several escapes: "%C3%A9" is valid
  // only as a pair.
  if (decoded.find('\0') != std::string::npos || !IsUtf8(decoded)) return std::nullopt;
  return decoded;
}

std::optional<HttpFields> UrlText::Query(std::string_view query) {
  HttpFields pairs;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // Cutting comes before decoding, so an escaped "%26" stays inside its value.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    auto name = Decode(pair.substr(0, equals), true);
    auto value = Decode(
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
    if (!name || !value) return std::nullopt;
    pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

std::optional<std::int64_t> UrlText::Integer(std::string_view text, std::int64_t least,
                                             std::int64_t most) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // An overflow sets `error`; "12x" stops before `end`. Both are refused.
  if (text.empty() || error != std::errc() || at != end || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

}  // namespace fa
