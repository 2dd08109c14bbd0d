// Column values as PostgreSQL sends them in text form, read into variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "values/Variant.h"

namespace fa {

// How the values of a column are read; one per family of server types.
enum class PgColumnKind : std::uint8_t {
  kInt16,
  kInt32,
  kUnsigned32,  // oid
  kInt64,
  kFloat32,
  kFloat64,  // float8 and numeric
  kBoolean,
  kText,  // character types, and every type without a kind of its own
  kTimestamp,
  kTimeOfDay,
  kBytes,
};

// The kind for a column of the server type `type_oid`.
PgColumnKind ColumnKindForType(std::uint32_t type_oid);

// The type the values of a column of that kind come as.
VarType VarTypeOf(PgColumnKind kind);

// The value of the text form `text`; a text that does not read as its
// kind's type (a date BC, a number beyond a double) comes as the text.
Variant ValueFromText(PgColumnKind kind, std::string_view text);

// The bytes of a bytea in its text form: hex ("\x0aff") or escape.
ByteArray BytesFromText(std::string_view text);

}  // namespace fa
