// What one call of a public method works with: the caller's connection
// descriptor, parsed once and published to the outside components the call
// asks; the data source built on it; the caller's language.
// Built afresh for every call and dropped when the call ends, so nothing of
// one call reaches the next.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/CDataSource.h"
#include "data/CParse.h"
#include "data/Descriptor.h"

namespace fa {

class MethodCall {
 public:
  // Parses `dsn` and builds the data source on it, marked read-only for a
  // reading method. Raises the parser's error (457 for a key given twice).
  MethodCall(const std::string& dsn, bool read_only);
  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;

  [[nodiscard]] const CDataSource& DataSource() const { return *data_source_; }
  // The descriptor's language, read anew each time as every lookup does.
  // Raises the parser's error when the descriptor names none.
  [[nodiscard]] std::string Language() const { return data_source_->ParseObject->LanguageID(); }

  // Asks whether the caller holds `right`. Outside a transaction the
  // question is answered now, raising the refusal of a missing right;
  // inside one it goes out with the work's first statements, and its
  // answer is a gate of the transaction (see HoldAccessCheck). For a
  // changing call (`before_locks`) none of those statements waits for a
  // lock, takes one or writes unless the right is held. Called once,
  // before the work.
  void HoldAccessCheck(std::int32_t right, const std::string& source, bool before_locks) const;
  // Refuses a call made in a transaction that an earlier call doomed, as
  // one error of its own (ComError kErrTransactionAborted from `source`,
  // naming `reason`, the earlier failure) whatever the engine left of that
  // transaction. A missing `right` still comes first: it is checked on a
  // connection outside the transaction, which may no longer answer.
  [[noreturn]] void RefuseInDoomedTransaction(std::int32_t right, const std::string& source,
                                              const std::string& reason) const;

  // `key`, a Chinese message piece, in the caller's language.
  [[nodiscard]] std::string Text(std::string_view key) const;
  // Raises a rule refusal: error 5 from the method now running, with
  // `description` (already translated) and what the refusal is about.
  [[noreturn]] void Refuse(const std::string& description, ErrorKind kind) const;
  // Names the change this call makes to the status table for the table's
  // history: the descriptor's user, machine and address, the time now and
  // a change id of its own, with `action` ("repair", or empty for the kind
  // of each row's change). Held to go out with the call's next statement,
  // before its first change; RunPublicMethod ends it when the work returns.
  void BeginChange(std::string_view action = {}) const;
  // Holds the statement that ends what BeginChange named, where the
  // database keeps it beyond the call; nothing when no change was begun.
  void EndChange() const;
  // Writes the operation-log entry of a changing method; never raises.
  void Log(const std::string& log_code, std::int32_t kind, const std::string& description) const;

 private:
  const std::unique_ptr<CDataSource> data_source_;
  const DescriptorInCall published_;
  // The statement that ends the change BeginChange named; empty when none
  // was named or its name ends with the transaction.
  mutable std::string change_end_;
};

}  // namespace fa
