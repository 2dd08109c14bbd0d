#include "services/SystemProfileLookup.h"

#include "data/SystemProfileQuery.h"

namespace fa {

Variant GetSystemProfile(const CDataSource& data_source, const std::string& key,
                         const std::string& category, const std::optional<Variant>& fallback) {
  return QuerySystemProfile(data_source.Connection(), category, key)
      .value_or(fallback.value_or(Variant(std::string())));
}

}  // namespace fa
