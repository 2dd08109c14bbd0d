// Default operation log: one row of t_OperationLog per entry, written in the
// caller's transaction, with the descriptor stored without its passwords.
#pragma once

#include "interfaces/ILogServer.h"

namespace fa {

class LogServer : public ILogServer {
 public:
  // Returns true once the row is written; raises the database's error.
  Variant WriteLog(const std::string& descriptor, const std::string& log_code, std::int32_t kind,
                   const std::string& description, const std::string& machine_name,
                   const std::string& ip_address) override;
  // Held with the transaction's next statements where the product writes
  // the entry in a subtransaction of its own (Dialect::SafeLogEntryStatements),
  // so that a failing entry cannot fail them; else written as WriteLog does.
  void HoldLog(const std::string& descriptor, const std::string& log_code, std::int32_t kind,
               const std::string& description, const std::string& machine_name,
               const std::string& ip_address) override;
};

}  // namespace fa
