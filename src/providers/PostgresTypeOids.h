// The server types the native PostgreSQL provider reads and writes, by the
// OIDs fixed in the server's catalogue (pg_type.dat).
#pragma once

#include <cstdint>

namespace fa {

enum PgTypeOid : std::uint32_t {
  kUnknownOid = 0,  // none declared: the server infers the type
  kBoolOid = 16,
  kByteaOid = 17,
  kInt8Oid = 20,
  kInt2Oid = 21,
  kInt4Oid = 23,
  kTextOid = 25,
  kOidOid = 26,
  kFloat4Oid = 700,
  kFloat8Oid = 701,
  kDateOid = 1082,
  kTimeOid = 1083,
  kTimestampOid = 1114,
  kTimestampTzOid = 1184,
  kTimeTzOid = 1266,
  kNumericOid = 1700,
  kUuidOid = 2950,
};

}  // namespace fa
