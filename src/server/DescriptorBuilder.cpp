/*
 * Builds descriptor text one key=value; entry at a time, refusing what would not read back the
 * same. Add makes its checks before it changes anything, so a refused entry leaves the text and
 * the key list as they were.
 */
#include "server/DescriptorBuilder.h"

#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "fastatus.DescriptorBuilder";

bool IsPlain(std::string_view value) {
  return value.find(';') == std::string_view::npos && !value.starts_with('{');
}

bool IsValidKey(std::string_view key) {
  return !key.empty() && TrimBlanks(key) == key &&
         key.find_first_of("=;{}") == std::string_view::npos;
}

}  // namespace

bool DescriptorBuilder::CanHold(std::string_view value) {
  // Trimming must change nothing, so this also refuses a value made up of blanks.
  if (TrimBlanks(value) != value) return false;
  return IsPlain(value) || value.find('}') == std::string_view::npos;
}

DescriptorBuilder& DescriptorBuilder::Add(std::string_view key, std::string_view value) {
  if (!IsValidKey(key)) {
    throw ComError(kErrInvalidArgument, kSource, "A descriptor key cannot be written as given");
  }
  for (const std::string& earlier : keys_) {
    if (EqualsIgnoreCase(earlier, key)) {
      throw ComError(kErrInvalidArgument, kSource,
                     "The descriptor has the key already: " + std::string(key));
    }
  }
  if (!CanHold(value)) {
    throw ComError(kErrInvalidArgument, kSource,
                   "The value of " + std::string(key) + " cannot be written into a descriptor");
  }
  keys_.emplace_back(key);
  text_.append(key).append("=");
  // For key k, the value a}b is plain and gives k=a}b; while a;b gives k={a;b}; and a;b} is
  // refused earlier by CanHold.
  if (IsPlain(value)) {
    text_.append(value);
  } else {
    text_.append("{").append(value).append("}");
  }
  text_.append(";");
  return *this;
}

}  // namespace fa
