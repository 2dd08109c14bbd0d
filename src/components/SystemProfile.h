// Default system profile: the settings of t_SystemProfile.
#pragma once

#include "interfaces/ISystemProfile.h"

namespace fa {

class SystemProfile : public ISystemProfile {
 public:
  // The FValue of the category and key, null when there is no such row.
  // Raises the database's error.
  Variant GetProfile(const std::string& descriptor, const std::string& category,
                     const std::string& key) override;
  BoundStatement ProfileQuery(const std::string& category, const std::string& key) override;
  // Null when the rows hold no setting.
  Variant ProfileValueIn(Recordset& rows) override;
};

}  // namespace fa
