/*
 * Converts values, rows and errors between the component's types and the caller's. Rows are built
 * value by value through ValueOf and VariantOf, and the narrowing is not symmetric: several
 * variant types share one caller type, so a value may come back as another type than it left.
 */
#include "api/CallerValues.h"

#include <sstream>

namespace fastatus {

Value CallerValues::ValueOf(const fa::Variant& variant) {
  switch (variant.Type()) {
    case fa::VT_EMPTY:
    // Empty and null both become a default Value, so the caller cannot tell them apart.
    case fa::VT_NULL:
      return Value();
    case fa::VT_I2:
    case fa::VT_I4:
    case fa::VT_I8:
    case fa::VT_UI1:
    case fa::VT_BOOL:
      return Value(variant.ToInt64());
    case fa::VT_R4:
    case fa::VT_R8:
    case fa::VT_CY:
      return Value(variant.ToDouble());
    default:
      return Value(variant.ToText());
  }
}

fa::Variant CallerValues::VariantOf(const Value& value) {
  return std::visit(
      [](const auto& held) -> fa::Variant {
        using Kind = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Kind, std::monostate>) {
          return fa::Variant::MakeNull();
        } else if constexpr (std::is_same_v<Kind, std::int64_t>) {
          // Whole numbers that fit go as the 4-byte integers the table's
          // columns hold.
          if (held >= INT32_MIN && held <= INT32_MAX) {
            // 2147483647 still goes as 4 bytes; 2147483648 takes the 8-byte form below.
            return fa::Variant(static_cast<std::int32_t>(held));
          }
          return fa::Variant(held);
        } else {
          return fa::Variant(held);
        }
      },
      value.Get());
}

Row CallerValues::RowOf(const fa::PropertyDictionary& dictionary) {
  Row row;
  for (const auto& [key, value] : dictionary.Entries()) row.Set(key, ValueOf(value));
  return row;
}

// Row::Set ignores case, so columns named alike collapse into one entry holding the last one's
// value. At EOF the first field read raises.
Row CallerValues::RowOf(const fa::Recordset& recordset) {
  Row row;
  const fa::Fields fields = recordset.GetFields();
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const fa::Field field = fields.Item(i);
    row.Set(field.Name(), ValueOf(field.Value()));
  }
  return row;
}

fa::PropertyDictionary CallerValues::DictionaryOf(const Row& row) {
  fa::PropertyDictionary dictionary;
  for (const auto& [column, value] : row) dictionary.SetValue(column, VariantOf(value));
  return dictionary;
}

Error CallerValues::ErrorOf(const fa::ComError& error) {
  return Error(error.Number(), error.Source(), error.Description(), error.SqlState());
}

}  // namespace fastatus
