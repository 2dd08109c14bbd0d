/*
 * Picks the language code for a request from its Accept-Language header. The header is split at
 * commas into ranges, which are sorted by quality, and the first one that maps to EN, CHT or CHS
 * wins; CHS is the answer when none does.
 */
#include "server/RequestLanguage.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kDefault = "CHS";

struct Range {
  std::string tag;  // lower case
  double quality = 1.0;
};

// The quality of "q=0.8"; none when the parameter is not a quality.
std::optional<double> QualityOf(std::string_view parameter) {
  parameter = TrimSpace(parameter);
  if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=') {
    return std::nullopt;
  }
  const std::string_view number = parameter.substr(2);
  double quality = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), quality);
  // A quality that is not wholly a number counts as 0, which rules the range out instead of giving
  // it the default of 1.
  if (error != std::errc() || end != number.data() + number.size()) return 0.0;
  return std::clamp(quality, 0.0, 1.0);
}

Range ParseRange(std::string_view text) {
  std::size_t semicolon = text.find(';');
  Range range{ToLowerAscii(TrimSpace(text.substr(0, semicolon))), 1.0};
  while (semicolon != std::string_view::npos) {
    text.remove_prefix(semicolon + 1);
    semicolon = text.find(';');
    if (const auto quality = QualityOf(text.substr(0, semicolon))) range.quality = *quality;
  }
  return range;
}

const char* LanguageOfTag(std::string_view tag) {
  if (tag == "en" || tag.starts_with("en-")) return "EN";
  // Must come before the test for "zh-", which would take zh-TW as CHS.
  for (const char* traditional : {"zh-tw", "zh-hk", "zh-mo", "zh-hant"}) {
    if (tag == traditional || tag.starts_with(std::string(traditional) + "-")) return "CHT";
  }
  if (tag == "zh" || tag.starts_with("zh-")) return "CHS";
  return nullptr;
}

}  // namespace

std::string RequestLanguage::FromAcceptLanguage(std::string_view header) {
  std::vector<Range> ranges;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    ranges.push_back(ParseRange(header.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  // Stable, so ranges of equal quality keep the header's order. "fr, en;q=0.5, zh-TW;q=0.8" is
  // tried as fr, zh-tw, en and gives CHT.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& a, const Range& b) { return a.quality > b.quality; });
  for (const Range& range : ranges) {
    if (range.quality <= 0) continue;
    if (const char* language = LanguageOfTag(range.tag)) return language;
  }
  return kDefault;
}

}  // namespace fa
