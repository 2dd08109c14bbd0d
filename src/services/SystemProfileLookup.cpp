/*
 * Builds the statement for one setting, holds its query and unpacks the answer on demand. The
 * immediate form is the held form with Value called at once.
 */
#include "services/SystemProfileLookup.h"

#include "ado/BoundCommand.h"
#include "data/SystemProfileQuery.h"

namespace fa {

Variant GetSystemProfile(const CDataSource& data_source, const std::string& key,
                         const std::string& category, const std::optional<Variant>& fallback) {
  return HeldSystemProfile(data_source, key, category, fallback).Value();
}

// SystemProfileStatement takes category before key, the reverse of this parameter list. Both are
// strings, so a swap would still compile.
HeldSystemProfile::HeldSystemProfile(const CDataSource& data_source, const std::string& key,
                                     const std::string& category,
                                     const std::optional<Variant>& fallback)
    : rows_(BoundCommand(data_source.Connection(), SystemProfileStatement(category, key))
                .HoldQuery()),
      fallback_(fallback) {}

Variant HeldSystemProfile::Value() {
  return SystemProfileIn(*rows_.Get()).value_or(fallback_.value_or(Variant(std::string())));
}

}  // namespace fa
