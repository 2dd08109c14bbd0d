// An ADO-style connection: a handle on one database session. Inside a
// transaction every connection on the same connection string shares the
// transaction's session; outside, each has a pooled session of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/Provider.h"
#include "runtime/Transaction.h"
#include "values/Variant.h"

namespace fa {

class Recordset;

// The diagnostic records of the connection's last failure (ADO Errors).
class ErrorCollection {
 public:
  [[nodiscard]] std::size_t Count() const { return records_.size(); }
  [[nodiscard]] const DiagnosticRecord& Item(std::size_t index) const { return records_.at(index); }
  [[nodiscard]] const std::vector<DiagnosticRecord>& Records() const { return records_; }
  void Clear() { records_.clear(); }
  void Replace(std::vector<DiagnosticRecord> records) { records_ = std::move(records); }

 private:
  std::vector<DiagnosticRecord> records_;
};

// The provider's properties of the connection, by their OLE DB names
// (compared without regard to case).
class ConnectionProperties {
 public:
  explicit ConnectionProperties(Session* session) : session_(session) {}
  // Reads the properties again from the provider.
  void Refresh();
  // The property's value. Raises ComError kErrAdoItemNotFound when the
  // provider does not report it.
  [[nodiscard]] Variant Item(const std::string& name) const;
  [[nodiscard]] bool Has(const std::string& name) const;

 private:
  Session* session_;
  std::map<std::string, Variant> values_;  // upper-cased names
};

class Connection : public Object, public std::enable_shared_from_this<Connection> {
 public:
  static std::shared_ptr<Connection> Create();

  // Opens the connection: joins the thread's transaction when one is open,
  // else takes a pooled session. The user id and password arguments are
  // those of ADO's Open; a non-empty one is added to the connection string.
  // Raises the provider's error (also recorded in Errors).
  void Open(const std::string& connect_string, const std::string& user_id = {},
            const std::string& password = {}, std::int32_t options = -1);
  void Close();
  [[nodiscard]] bool IsOpen() const { return session_ != nullptr; }
  [[nodiscard]] const std::string& ConnectString() const { return connect_string_; }

  // Runs a statement (or a batch) that returns no rows. `records_affected`
  // (optional) receives the rows changed.
  void Execute(std::string_view sql, std::int64_t* records_affected = nullptr,
               std::int32_t options = -1);

  // Runs a session setting (a SET statement) unless the session already
  // has it under `name`: sessions are pooled and reused, and a setting
  // lasts as long as its session.
  void ApplySetting(const std::string& name, const std::string& statement);

  [[nodiscard]] std::int32_t CursorLocation() const { return cursor_location_; }
  void SetCursorLocation(std::int32_t location) { cursor_location_ = location; }
  // Kept for callers; statements are not timed out by the providers.
  [[nodiscard]] std::int32_t CommandTimeout() const { return command_timeout_; }
  void SetCommandTimeout(std::int32_t seconds) { command_timeout_ = seconds; }

  ConnectionProperties& Properties();
  ErrorCollection& Errors() { return errors_; }
  [[nodiscard]] std::string ProductName();
  // See Session::FailureEndsTransaction.
  [[nodiscard]] bool FailureEndsTransaction() {
    return Run([](Session& session) { return session.FailureEndsTransaction(); });
  }

  // For recordsets and commands: the session, and the one place where a
  // provider's failure is recorded in Errors before it leaves.
  Session& SessionRef();
  // Run for a command of its own (a statement, a setting): what the session
  // holds goes first, as the command comes after it. The transaction's
  // gates are passed before the command's answer or failure is handed out.
  template <typename Fn>
  auto RunCommand(Fn&& fn) -> decltype(fn(std::declval<Session&>())) {
    return Transaction::Gated([&] {
      return Run([&](Session& session) {
        session.SendHeld();
        return fn(session);
      });
    });
  }
  template <typename Fn>
  auto Run(Fn&& fn) -> decltype(fn(std::declval<Session&>())) {
    Session& session = SessionRef();
    try {
      return fn(session);
    } catch (const DatabaseError& error) {
      errors_.Replace(error.Records());
      throw;
    }
  }

 private:
  Connection() = default;
  // The thread's transaction's session on `connect_string`, enlisted and
  // begun on first use, or outside a transaction one from the pool.
  static std::shared_ptr<Session> SessionFor(const std::string& connect_string);

  std::string connect_string_;
  std::shared_ptr<Session> session_;
  std::unique_ptr<ConnectionProperties> properties_;
  ErrorCollection errors_;
  std::int32_t cursor_location_ = 2;  // adUseServer, ADO's default
  std::int32_t command_timeout_ = 30;
};

}  // namespace fa
