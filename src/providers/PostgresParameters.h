// Statement parameters in the form libpq sends them: a value, its length,
// its format (text or binary) and the server type it is declared as.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ado/Provider.h"

namespace fa {

class PostgresParameters {
 public:
  // Encodes each parameter by the type of its value (a 16-bit integer as
  // int2, text as text, bytes as binary bytea, ...), except that text
  // declared (by its ADO type) as another type goes as that type, and a
  // number, date or boolean declared as text goes as its text. A null or
  // empty value is a NULL of the type its ADO type names, or of no type
  // (0) for the server to infer. Text and bytes are not copied:
  // `parameters` must outlive this object. Raises DatabaseError (SQLSTATE
  // 07006) for a value no server type takes (an object, an array of
  // values) and 22008 for a date out of range.
  explicit PostgresParameters(std::span<const BoundParameter> parameters);

  PostgresParameters(const PostgresParameters&) = delete;
  PostgresParameters& operator=(const PostgresParameters&) = delete;

  [[nodiscard]] int Count() const { return static_cast<int>(types_.size()); }
  // The declared server types, one per parameter (0: let the server infer).
  [[nodiscard]] const std::vector<std::uint32_t>& Types() const { return types_; }
  [[nodiscard]] const char* const* Values() const { return values_.data(); }
  [[nodiscard]] const int* Lengths() const { return lengths_.data(); }
  [[nodiscard]] const int* Formats() const { return formats_.data(); }

 private:
  void Add(const BoundParameter& parameter);
  void AddByValueType(const Variant& value);
  void AddText(std::uint32_t type, std::string text);
  void AddInPlace(std::uint32_t type, const std::string& text);
  void AddBytes(const ByteArray& bytes);
  void AddNull(std::uint32_t type);

  std::vector<std::uint32_t> types_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::vector<std::string> owned_;  // reserved up front: values_ points into it
};

}  // namespace fa
