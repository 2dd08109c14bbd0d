// The operation log entry that every successful change leaves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/CDataSource.h"

namespace fa {

// Writes one entry through the log component ("OrvBase.LogServer", created
// in the current call's context so that the entry belongs to the call's
// transaction), with the descriptor's "MachineName" and "IP". Returns true
// when the component reported success. Never throws: a failing log never
// fails the change it records.
bool WriteOperationLog(const CDataSource& data_source, const std::string& log_code,
                       std::int32_t kind, const std::string& description) noexcept;

// The same entry for a caller that does not read the outcome
// (ILogServer::HoldLog): the component may send it with the transaction's
// next statements. Never throws.
void HoldOperationLog(const CDataSource& data_source, const std::string& log_code,
                      std::int32_t kind, const std::string& description) noexcept;

// The value given to `name` in a text of the form name=value;name=value:
// the first occurrence of `name` followed by "=", found without regard to
// case wherever it stands, up to the next ";". Empty when absent.
std::string GetDescriptorValue(std::string_view name, std::string_view descriptor) noexcept;

}  // namespace fa
