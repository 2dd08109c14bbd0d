// One system setting of t_SystemProfile, read through the call's data source.
#pragma once

#include <optional>
#include <string>

#include "ado/HeldRows.h"
#include "data/CDataSource.h"
#include "values/Variant.h"

namespace fa {

// The FValue of the setting (null stays null) or, when there is no such
// row, `fallback` when given, else the empty text. Note the order: key
// before category. Raises the database's error.
Variant GetSystemProfile(const CDataSource& data_source, const std::string& key,
                         const std::string& category,
                         const std::optional<Variant>& fallback = std::nullopt);

// The same reading, held to go out with the call's next statements inside
// a transaction (see Session::Hold); Value reads the answer, raising the
// database's error then.
class HeldSystemProfile {
 public:
  HeldSystemProfile(const CDataSource& data_source, const std::string& key,
                    const std::string& category,
                    const std::optional<Variant>& fallback = std::nullopt);

  [[nodiscard]] Variant Value();

 private:
  HeldRows rows_;
  std::optional<Variant> fallback_;
};

}  // namespace fa
