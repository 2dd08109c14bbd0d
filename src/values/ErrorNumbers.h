// Every error number the component raises or tests for, in one place and
// one naming style. The numbers are the platform's: Visual Basic run-time
// errors, COM and OLE DB result codes, and the component's own range
// 0x80044040 to 0x80044047.
#pragma once

#include <cstdint>

namespace fa {

// Visual Basic run-time errors.
inline constexpr std::int32_t kErrInvalidProcedureCall = 5;  // also every rule refusal
inline constexpr std::int32_t kErrTypeMismatch = 13;
inline constexpr std::int32_t kErrInvalidUseOfNull = 94;
inline constexpr std::int32_t kErrCannotCreateObject = 429;
inline constexpr std::int32_t kErrDuplicateKey = 457;  // a collection key given twice

// Results of a value conversion.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kErrDispTypeMismatch = static_cast<std::int32_t>(0x80020005);
inline constexpr std::int32_t kErrDispBadVarType = static_cast<std::int32_t>(0x80020008);
inline constexpr std::int32_t kErrDispOverflow = static_cast<std::int32_t>(0x8002000A);

// COM and COM+.
inline constexpr std::int32_t kErrFail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kErrAccessDenied = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t kErrInvalidArgument = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kErrTransactionAborted = static_cast<std::int32_t>(0x8004E002);

// ADO and OLE DB: the kinds of failure a provider reports.
inline constexpr std::int32_t kErrDbCantConvertValue = static_cast<std::int32_t>(0x80040E07);
inline constexpr std::int32_t kErrDbErrorsInCommand = static_cast<std::int32_t>(0x80040E14);
inline constexpr std::int32_t kErrDbIntegrityViolation = static_cast<std::int32_t>(0x80040E2F);
inline constexpr std::int32_t kErrDbDataOverflow = static_cast<std::int32_t>(0x80040E57);
inline constexpr std::int32_t kErrAdoNoCurrentRecord = static_cast<std::int32_t>(0x800A0BCD);
inline constexpr std::int32_t kErrAdoItemNotFound = static_cast<std::int32_t>(0x800A0CC1);
inline constexpr std::int32_t kErrAdoObjectClosed = static_cast<std::int32_t>(0x800A0E78);
inline constexpr std::int32_t kErrAdoProviderNotFound = static_cast<std::int32_t>(0x800A0E7A);
inline constexpr std::int32_t kErrAdoInvalidConnection = static_cast<std::int32_t>(0x800A0E7D);

// The component's own. The command builder's:
// A row with the same key values exists already.
inline constexpr std::int32_t kErrObjectExists = static_cast<std::int32_t>(0x80044040);
// The row to change or delete does not exist.
inline constexpr std::int32_t kErrObjectNotFound = static_cast<std::int32_t>(0x80044041);
// A required value is missing (absent, null, empty text, no bytes).
inline constexpr std::int32_t kErrValueRequired = static_cast<std::int32_t>(0x80044043);
// The value has no form of the column's type.
inline constexpr std::int32_t kErrValueTypeMismatch = static_cast<std::int32_t>(0x80044044);
// The value does not fit the column's type.
inline constexpr std::int32_t kErrValueOverflow = static_cast<std::int32_t>(0x80044045);
// The text (in characters) or byte array is longer than the column.
inline constexpr std::int32_t kErrValueTooLong = static_cast<std::int32_t>(0x80044046);
// A code change that cannot be carried out (the same number as a missing row).
inline constexpr std::int32_t kErrCodeChange = kErrObjectNotFound;
// A new code that breaks the rule of codes (see CodeFormat).
inline constexpr std::int32_t kErrMalformedCode = static_cast<std::int32_t>(0x80044047);

}  // namespace fa
