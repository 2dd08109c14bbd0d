/*
 * Cuts "key=value;key=value" text into ordered entries and answers lookups on the parse last made.
 * ParseString stores an immutable Descriptor, and the getters reach it through Parsed and
 * GetProperty. ReadEntries is the grammar itself: TakeKey and TakeValue shorten one shared view
 * from the front until a key comes out empty.
 */
#include "data/CParse.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "data/ModuleState.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "CParse";

// Blanks only: tabs and line breaks belong to the value.
std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

}  // namespace

CParse::~CParse() { ModuleState::ReleaseResourceLoader(); }

bool CParse::ParseString(std::string_view to_parse) {
  try {
    parsed_ = std::make_shared<const Descriptor>(to_parse);
  } catch (const ComError&) {
    // A refused text is still the parser's text, with no entries.
    parsed_ = Descriptor::Unread(to_parse);
    throw;
  }
  return true;
}

const Descriptor& CParse::Parsed() const {
  static const Descriptor kNothingParsed{std::string_view()};
  return parsed_ ? *parsed_ : kNothingParsed;
}

CParse::Entries CParse::ReadEntries(std::string_view text) {
  Entries entries;
  std::string_view remaining = text;
  while (true) {
    std::string key = TakeKey(remaining);
    std::string value = TakeValue(remaining);
    // The value is taken before the key is tested, so an empty key also drops its value and all
    // that follows: "a=1;=2;b=3" yields only a.
    if (key.empty()) return entries;
    // A descriptor holds a handful of entries: a scan is cheaper than an index.
    for (const auto& [earlier, unused] : entries) {
      if (EqualsIgnoreCase(earlier, key)) {
        throw ComError(kErrDuplicateKey, kSource,
                       "This key is already associated with an element of this collection: " + key);
      }
    }
    entries.emplace_back(std::move(key), std::move(value));
  }
}

std::string CParse::ConnectStringOf(std::string_view descriptor) {
  CParse parser;
  parser.ParseString(descriptor);
  return parser.ConStr();
}

std::string CParse::GetProperty(std::string_view name) const {
  std::optional<std::string> value = Parsed().Get(name);
  if (!value) {
    throw ComError(kErrInvalidProcedureCall, kSource,
                   "The connection descriptor has no entry " + std::string(name));
  }
  return std::move(*value);
}

std::int32_t CParse::UserID() const {
  const std::string text = GetProperty("UserID");
  Variant number;
  // The entry is stored as text, so the number is made, and can fail, at each call.
  if (ChangeType(number, Variant(text), VT_I4) != kOk) {
    throw ComError(kErrTypeMismatch, kSource, "Type mismatch: UserID " + text + " is no number");
  }
  return std::get<std::int32_t>(number.Raw());
}

bool CParse::IsIndustry() const { return EqualsIgnoreCase(GetProperty("AcctType"), "GY"); }

std::string_view CParse::TakeToken(std::string_view& remaining, std::string_view delimiter) {
  if (remaining.empty()) return {};
  const std::size_t at = remaining.find(delimiter);
  // Without a delimiter the whole rest is the token and the view is left empty, which makes the
  // next key empty and ends ReadEntries.
  if (at == std::string_view::npos) return std::exchange(remaining, {});
  const std::string_view token = remaining.substr(0, at);
  remaining.remove_prefix(at + delimiter.size());
  return token;
}

std::string CParse::TakeKey(std::string_view& remaining) {
  return Trimmed(TakeToken(remaining, "="));
}

std::string CParse::TakeValue(std::string_view& remaining) {
  remaining = TrimBlanks(remaining);
  if (remaining.empty() || remaining.front() != '{') {
    return Trimmed(TakeToken(remaining, ";"));
  }
  // For "{a;b=c}x;k=v" the value is "a;b=c", the x is dropped and "k=v" remains.
  remaining.remove_prefix(1);
  const std::string_view value = TakeToken(remaining, "}");
  TakeToken(remaining, ";");  // whatever stands between "}" and ";" is dropped
  return Trimmed(value);
}

}  // namespace fa
