#include "services/SystemProfileLookup.h"

#include "data/SystemProfileQuery.h"

namespace fa {

Variant GetSystemProfile(const CDataSource& data_source, const std::string& key,
                         const std::string& category, const std::optional<Variant>& fallback) {
  return GetSystemProfileLater(data_source, key, category, fallback)();
}

std::function<Variant()> GetSystemProfileLater(const CDataSource& data_source,
                                               const std::string& key, const std::string& category,
                                               const std::optional<Variant>& fallback) {
  auto answer = QuerySystemProfileLater(data_source.Connection(), category, key);
  return [answer = std::move(answer), fallback] {
    return answer().value_or(fallback.value_or(Variant(std::string())));
  };
}

}  // namespace fa
