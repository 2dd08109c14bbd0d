// The same-work floor on PostgreSQL: a hand-written program that does, per
// call, what the usage-status component is required to do and nothing
// else, straight on libpq with prepared statements, in as few round trips
// as the work allows. Every statement that does not need an earlier
// statement's answer goes out in the same pipeline:
//
// - a read sends the access check and the read together: one round trip;
// - a change sends BEGIN, the access check, the table lock, its checks and
//   every write that needs no answer in one pipeline, looks at the checks'
//   answers, and only then sends COMMIT (with the writes and the log entry
//   that needed those answers): two round trips. A refused change is rolled
//   back instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PostgresClient.h"
#include "SameWorkChecks.h"
#include "StatusSides.h"

namespace fa::bench {

class SameWorkPostgres : public LoggingOperations {
 public:
  SameWorkPostgres(const std::string& conninfo, Caller caller);

  void ReadById(std::int32_t id) override;
  void ReadByNumber(const std::string& number) override;
  std::int64_t ReadAll() override;
  std::int32_t CreateLeaf(const NewStatus& status) override;
  void DeleteLeaf(std::int32_t id) override;
  void Rename(const TreeRow& row, const std::string& name) override;
  // The caller names the status by its id only, as the component's caller
  // does; the current code comes from the row.
  void Move(const TreeRow& node, const std::string& from, const std::string& to) override;
  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override { return round_trips_; }

  std::string LogSince(std::int64_t after_id) override;
  std::int64_t LastLogId() override;
  std::int64_t LogCount() override;
  void ClearLog() override;

 private:
  class Pipeline;
  class Transaction;
  using Answers = std::vector<PgResult>;
  // Where the opening statements' answers are: the access check's, and the
  // first answer after them.
  struct Opening {
    std::size_t access = 0;
    std::size_t end = 0;
  };

  void Prepare();
  void Define(const char* name, const std::string& sql);
  void Update(std::int32_t id, const std::string& number, const std::string& name,
              std::int32_t depreciates);
  // Sends what every call starts with: the access check; a change also
  // BEGIN before it and the table lock after it.
  Opening SendOpening(Pipeline& pipeline, bool changing) const;
  // Sends the checks of a new code and the setting the call depends on;
  // returns where their answer will be.
  std::size_t SendPlace(Pipeline& pipeline, const std::string& number, const char* category,
                        const char* key) const;
  // The rename was sent with the checks; what remains is the log entry
  // and the commit.
  void FinishRename(const std::string& description, Transaction& transaction);
  // Sends the log entry in a savepoint of its own; returns where the
  // savepoint's answer will be.
  std::size_t SendLogEntry(Pipeline& pipeline, const std::string& description) const;
  // Raises the failure of the opening statements, or the refusal of the
  // access check.
  static void CheckOpening(const Answers& answers, const Opening& opening, std::int32_t right);
  static NewCodePlace ReadPlace(const PGresult* answer, bool has_parent);
  // Ends the call's transaction once the log entry at `log_at` has been
  // answered: a failed entry is undone without the call's work, as the
  // component's log writer does; then COMMIT, unless it went out already.
  void FinishLogEntry(const Answers& answers, std::size_t log_at, bool commit_sent,
                      Transaction& transaction);

  Caller caller_;
  PgConnection connection_;
  // Parameters that every call sends, as text.
  std::string user_, subsystem_, object_type_, log_kind_;
  std::uint64_t round_trips_ = 0;
};

}  // namespace fa::bench
