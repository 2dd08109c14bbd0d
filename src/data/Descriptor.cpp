#include "data/Descriptor.h"

#include "platform/ConnectionString.h"

namespace fa {

Descriptor::Descriptor(std::string_view text) : entries_(CParse::ReadEntries(text)) {}

std::optional<std::string> Descriptor::Get(std::string_view key) const {
  return FindEntry(entries_, key);
}

std::string Descriptor::GetOr(std::string_view key, std::string fallback) const {
  return Get(key).value_or(std::move(fallback));
}

}  // namespace fa
