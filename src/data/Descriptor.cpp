#include "data/Descriptor.h"

#include "ado/ConnectionString.h"

namespace fa {

Descriptor::Descriptor(std::string_view text) : entries_(CParse::ReadEntries(text)) {}

std::optional<std::string> Descriptor::Get(std::string_view key) const {
  return FindEntry(entries_, key);
}

std::optional<std::int32_t> Descriptor::UserId() const {
  const auto text = Get("UserID");
  Variant number;
  if (!text || ChangeType(number, Variant(*text), VT_I4) != kOk) return std::nullopt;
  return std::get<std::int32_t>(number.Raw());
}

std::string Descriptor::GetOr(std::string_view key, std::string fallback) const {
  return Get(key).value_or(std::move(fallback));
}

}  // namespace fa
