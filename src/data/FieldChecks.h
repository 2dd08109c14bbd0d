// The value checks of the table writer (CommandBuilder), and the error
// numbers that the writer raises. A value is tested against the column it
// is meant for and converted to the form the column takes before any
// statement is built, so a bad value never reaches the database.
#pragma once

#include <cstdint>
#include <string_view>

#include "values/Variant.h"

namespace fa {

// The variant type of a byte array, as column values of binary types come.
inline constexpr VarType kByteArrayVarType = static_cast<VarType>(VT_ARRAY | VT_UI1);

// Tests `value`, meant for column `name`, and leaves it in the form the
// column takes:
// - null or empty becomes null, or raises kErrValueRequired when required;
// - any other value is converted to `target` when its type differs (never
//   for VT_EMPTY, the target of column types that have no variant type:
//   such a value is kept as given); a failed conversion raises
//   kErrValueTypeMismatch, kErrValueOverflow or the conversion's own code;
// - a text of no characters stays the empty text, or raises
//   kErrValueRequired when required; a longer one than `size` characters
//   raises kErrValueTooLong (`size` 0 or less: no limit);
// - a byte array without bytes counts as missing (as null above); a longer
//   one than `size` bytes raises kErrValueTooLong.
// Errors come from "OrvGL.Globals.CheckVariant" with the description
// "Variable ='<name>'", followed by " Value = <value as text>" for a value
// too long (a byte array as lowercase hex). On error `value` is unchanged.
void CheckVariant(std::string_view name, Variant& value, VarType target, std::int32_t size,
                  bool required);

// The variant type that a value for a column of ADO type `data_type` must
// have. Decimal, numeric, 64-bit integer and GUID columns take text, so
// that their values are measured against the column's size as text; types
// without a variant type of their own give VT_EMPTY.
[[nodiscard]] VarType GetVariantType(std::int32_t data_type);

}  // namespace fa
