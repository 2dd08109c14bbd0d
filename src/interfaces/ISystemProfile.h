// The system profile component ("OrvBase.SystemProfile").
#pragma once

#include <string>

#include "ado/BoundStatement.h"
#include "ado/Recordset.h"
#include "values/Variant.h"

namespace fa {

class ISystemProfile : public Object {
 public:
  // The setting's value; null when the setting is absent.
  virtual Variant GetProfile(const std::string& descriptor, const std::string& category,
                             const std::string& key) = 0;
  // The same reading as a statement, for a caller that holds it to go out
  // with its own, and the value in that statement's rows.
  virtual BoundStatement ProfileQuery(const std::string& category, const std::string& key) = 0;
  virtual Variant ProfileValueIn(Recordset& rows) = 0;
};

}  // namespace fa
