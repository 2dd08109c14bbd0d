/*
 * Translates message texts while keeping their outer blanks and quotes. LocalizeText strips the
 * blanks, notes the quotes near both ends, looks the cleaned key up through the thread's loader
 * and puts the pieces back around the translation; LocalizeFormat then fills in the arguments. The
 * loader and its language live in ModuleState and are replaced when another language is asked for.
 */
#include "services/Localization.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ado/ConnectionString.h"
#include "data/ModuleState.h"
#include "interfaces/GlobalUtility.h"
#include "interfaces/IResourceLoader.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

// The byte offsets at which the characters of a UTF-8 text begin.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one. A three-byte
    // Chinese character thus adds one offset.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

bool IsQuoteAt(std::string_view text, std::size_t offset) {
  return offset < text.size() && text[offset] == '\'';
}

// The thread's loader for `language`, replacing one set up for another.
IResourceLoader& LoaderFor(std::string_view language) {
  std::shared_ptr<IResourceLoader>& loader = ModuleState::ResourceLoader();
  std::string& loader_language = ModuleState::LoaderLanguageID();
  if (loader && loader_language == language) return *loader;
  ModuleState::ReleaseResourceLoader();
  loader_language = std::string(language);
  auto fresh = ComponentRegistry::Instance().CreateAs<IResourceLoader>(progid::kResourceLoader);
  fresh->SetResFileBaseName("qix");
  fresh->SetLanguageID(std::string(language));
  // Stored only after both setters succeed, so an error above leaves no half-prepared loader for
  // the next lookup.
  loader = std::move(fresh);
  return *loader;
}

}  // namespace

std::int32_t StripBlanks(std::string& text, bool leading) {
  if (leading) {
    // A text of blanks only gives npos, which min turns into the full length.
    const std::size_t count = std::min(text.find_first_not_of(' '), text.size());
    text.erase(0, count);
    return static_cast<std::int32_t>(count);
  }
  const std::size_t last = text.find_last_not_of(' ');
  const std::size_t keep = last == std::string::npos ? 0 : last + 1;
  const auto count = static_cast<std::int32_t>(text.size() - keep);
  text.erase(keep);
  return count;
}

std::string LocalizeText(std::string_view text, std::string_view language) noexcept {
  try {
    if (TrimBlanks(text).empty()) return {};
    // Comes after the blank test, so a text of blanks gives the empty text in Chinese too.
    if (EqualsIgnoreCase(language, "CHS")) return std::string(text);

    std::string working(text);
    const std::int32_t leading = StripBlanks(working, true);
    const std::int32_t trailing = StripBlanks(working, false);
    // Offsets refer to the stripped text, so quotes are looked for inside the outer blanks.
    const std::vector<std::size_t> starts = CharacterStarts(working);
    const std::size_t count = starts.size();
    const char* quote = "'";
    // A text of stray continuation bytes has no character start at all.
    const std::string q1 = count > 0 && IsQuoteAt(working, starts.front()) ? quote : "";
    const std::string q4 = count > 0 && IsQuoteAt(working, starts.back()) ? quote : "";
    const std::string q2 = count > 2 && IsQuoteAt(working, starts[1]) ? quote : "";
    const std::string q3 = count > 2 && IsQuoteAt(working, starts[count - 2]) ? quote : "";
    std::string key = working;
    // Inner quotes become blanks and the outer ones are then trimmed off: "'abc'" is looked up as
    // "abc".
    std::replace(key.begin(), key.end(), '\'', ' ');
    key = std::string(TrimBlanks(key));

    std::string translation;
    try {
      translation = LoaderFor(language).LoadString(key);
    } catch (const ComError&) {
      // Only a ComError ends here, without the blanks and quotes; any other exception gives back
      // the original text below.
      return key;  // no translation to be had: the key stands for itself
    }
    // For " 'abc' ", one blank and one quote return on each side of the translation of "abc".
    return std::string(static_cast<std::size_t>(leading), ' ') + q1 + q2 + translation + q4 + q3 +
           std::string(static_cast<std::size_t>(trailing), ' ');
  } catch (...) {
    return std::string(text);
  }
}

std::string LocalizeFormat(std::string_view language, std::string_view text,
                           const Variant& arguments) noexcept {
  // Translated before formatting, so the lookup key holds the placeholder and not the argument. If
  // formatting fails, the placeholder stays in the result.
  const std::string localized = LocalizeText(text, language);
  try {
    return GlobalUtility::FormatText(localized, arguments);
  } catch (...) {
    return localized;
  }
}

}  // namespace fa
