/*
 * Reads one setting from the system profile in two ways. GetProfile opens a connection and runs
 * the query itself; ProfileQuery and ProfileValueIn split that work, so a caller can run the
 * statement and hand back its rows. Both turn a missing setting into null.
 */
#include "components/SystemProfile.h"

#include "components/SiblingSupport.h"
#include "data/SystemProfileQuery.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.SystemProfile";

}  // namespace

Variant SystemProfile::GetProfile(const std::string& descriptor_text, const std::string& category,
                                  const std::string& key) {
  const auto parsed = Descriptor::Of(descriptor_text);
  const Descriptor& descriptor = *parsed;
  return QuerySystemProfile(SiblingSupport::Open(descriptor, kSource), category, key)
      .value_or(Variant::MakeNull());
}

BoundStatement SystemProfile::ProfileQuery(const std::string& category, const std::string& key) {
  return SystemProfileStatement(category, key);
}

Variant SystemProfile::ProfileValueIn(Recordset& rows) {
  return SystemProfileIn(rows).value_or(Variant::MakeNull());
}

}  // namespace fa
