// Fuzzes the translation of message texts. Every error the component
// raises passes through it, often with a caller's code or name inside, so
// it must give an answer for any text in any language and never throw.
//
// Input: the first byte picks the language (its value modulo 5 indexes
// kLanguages, so "A".."E" pick them in order); the rest is the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "components/DefaultComponents.h"
#include "services/Localization.h"

namespace {

using fa::fuzz::Require;

// Both spellings of Chinese, the two catalogue languages, and one that has
// no catalogue.
constexpr std::array<std::string_view, 5> kLanguages = {"CHS", "EN", "CHT", "chs", "XX"};

std::size_t CountLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.size() : first;
}

std::size_t CountTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? text.size() : text.size() - last - 1;
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t leading = CountLeadingBlanks(text);
  if (leading == text.size()) return {};
  return std::string(text.substr(leading, text.size() - leading - CountTrailingBlanks(text)));
}

// The text a translation is looked up by: blanks trimmed, single quotes
// counting as blanks.
std::string LookupKey(std::string_view text) {
  std::string key = TrimBlanks(text);
  for (char& c : key) {
    if (c == '\'') c = ' ';
  }
  return TrimBlanks(key);
}

bool IsChinese(std::string_view language) { return language == "CHS" || language == "chs"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fa::DefaultComponents::Register();
  // Without catalogues every text would come back as its key and the
  // checks below would report that as a fault of the code.
  if (fa::LocalizeText("编码为", "EN") != "The usage status numbered ") {
    std::fprintf(stderr, "No English catalogue: build the 'catalogues' target first.\n");
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view language = kLanguages[data[0] % kLanguages.size()];
  const std::string_view text = fa::fuzz::AsText(data + 1, size - 1);

  const std::string result = fa::LocalizeText(text, language);

  if (TrimBlanks(text).empty()) {
    Require(result.empty(), "a text of blanks did not give the empty text");
  } else if (IsChinese(language)) {
    Require(result == text, "a Chinese text was changed");
  } else if (language == "XX") {
    Require(result == LookupKey(text), "without a catalogue the result is not the lookup key");
  } else {
    const std::size_t leading = CountLeadingBlanks(text);
    const std::size_t trailing = CountTrailingBlanks(text);
    Require(result.size() >= leading + trailing && CountLeadingBlanks(result) >= leading &&
                CountTrailingBlanks(result) >= trailing,
            "a translation lost the text's outer blanks");
  }
  return 0;
}
