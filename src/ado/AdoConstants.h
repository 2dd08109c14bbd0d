// ADO enumeration values that callers pass and stored data speaks.
#pragma once

#include <cstdint>

namespace fa::ado {

// CursorLocationEnum
inline constexpr std::int32_t adUseServer = 2;
// Command::Execute tests for this value alone: it makes the session run QueryWhole, while a
// connection with any other location gets Query.
inline constexpr std::int32_t adUseClient = 3;
// LockTypeEnum
inline constexpr std::int32_t adLockUnspecified = -1;
inline constexpr std::int32_t adLockReadOnly = 1;
// CursorTypeEnum
inline constexpr std::int32_t adOpenUnspecified = -1;
// Zero is a real cursor type, so a field left at zero means forward-only; "unspecified" has to be
// given as -1.
inline constexpr std::int32_t adOpenForwardOnly = 0;
// CommandTypeEnum
inline constexpr std::int32_t adCmdText = 1;
// ParameterDirectionEnum
inline constexpr std::int32_t adParamInput = 1;
// DataTypeEnum
inline constexpr std::int32_t adEmpty = 0;
// Stored data holds these numbers, so the gaps between them must stay and no value may be
// renumbered.
inline constexpr std::int32_t adSmallInt = 2;
// BoundCommand declares its integers with this type and size 4.
inline constexpr std::int32_t adInteger = 3;
inline constexpr std::int32_t adSingle = 4;
inline constexpr std::int32_t adDouble = 5;
inline constexpr std::int32_t adCurrency = 6;
inline constexpr std::int32_t adDate = 7;
inline constexpr std::int32_t adBoolean = 11;
inline constexpr std::int32_t adDecimal = 14;
inline constexpr std::int32_t adTinyInt = 16;
inline constexpr std::int32_t adUnsignedTinyInt = 17;
inline constexpr std::int32_t adBigInt = 20;
inline constexpr std::int32_t adGUID = 72;
inline constexpr std::int32_t adBinary = 128;
inline constexpr std::int32_t adChar = 129;
inline constexpr std::int32_t adWChar = 130;
inline constexpr std::int32_t adNumeric = 131;
inline constexpr std::int32_t adDBDate = 133;
inline constexpr std::int32_t adDBTime = 134;
inline constexpr std::int32_t adDBTimeStamp = 135;
// BoundCommand declares a text with this type and its length in bytes, with 1 as the least size.
inline constexpr std::int32_t adVarChar = 200;
inline constexpr std::int32_t adLongVarChar = 201;
inline constexpr std::int32_t adVarWChar = 202;
inline constexpr std::int32_t adLongVarWChar = 203;
inline constexpr std::int32_t adVarBinary = 204;
inline constexpr std::int32_t adLongVarBinary = 205;

}  // namespace fa::ado
