// One libpq connection and what its users share about it: whether it was
// lost, which cursor is still reading the results of the command in
// progress, and how the server's failures become DatabaseErrors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ado/Provider.h"
#include "providers/PostgresHandles.h"
#include "providers/PostgresResultReader.h"

namespace fa {

class PostgresConnection {
 public:
  // Connects with a libpq conninfo string. Raises DatabaseError (SQLSTATE
  // 08001) when the server cannot be reached or refuses; `password` never
  // appears in the message.
  static std::shared_ptr<PostgresConnection> Open(const std::string& conninfo,
                                                  std::string_view password);
  explicit PostgresConnection(PgConnectionPtr connection);
  ~PostgresConnection();

  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  [[nodiscard]] PGconn* Get() const { return connection_.get(); }
  // False once the connection broke or the server ended the session.
  [[nodiscard]] bool Healthy() const;
  // Healthy, after reading what an idle connection has received: a server
  // that ended the session (shut down, restarted) has sent its farewell or
  // closed the socket. Does not wait. REQUIRES: no command in progress.
  [[nodiscard]] bool Probe();
  // Within BEGIN ... COMMIT, including a transaction that a failed
  // statement has put in error; while a command runs, as it was before.
  [[nodiscard]] bool InTransaction() const;
  // The server's setting `name` as it reported it ("" when it did not).
  [[nodiscard]] std::string_view Setting(const char* name) const;

  // Makes the connection free for a new command: a reader still on the
  // previous one takes its remaining results into memory first. Call
  // before sending each command; `transaction_pending`: a BEGIN goes out
  // ahead of it (see StartPipeline).
  void StartCommand(bool transaction_pending = false);

  // Statements whose replies nobody waits for go out ahead of the next
  // command, in one round trip with it: StartPipeline starts the batch,
  // the caller sends the statements and its command with PQsend* calls
  // (or no command, to send them alone), SyncPipeline ends the batch, and
  // TakeReply reads each statement's reply in turn. The command's results
  // then come from NextResult as usual; a failure before it leaves it
  // skipped, its results drained by DrainResults.
  void StartPipeline();
  void SyncPipeline();
  // The reply of the next statement of the batch: its last result with
  // rows, or (as `failure`) its failure, or for a statement skipped after
  // a failure, that one.
  struct Reply {
    PgResultPtr rows;
    std::optional<DatabaseError> failure;
  };
  [[nodiscard]] Reply TakeReply();
  void SetReader(PostgresResultReader* reader) { reader_ = reader; }
  void ClearReader(const PostgresResultReader* reader);

  // Runs a command without parameters to its end and returns its result.
  // Raises DatabaseError.
  PgResultPtr Exec(const char* sql);
  // Runs a command whose failure the caller looks at, or ignores.
  PgResultPtr ExecUnchecked(const char* sql);
  // Prepares `text` as the statement `name`. Raises DatabaseError.
  PgResultPtr Prepare(const char* name, const char* text, int count, const std::uint32_t* types);
  // Raises the connection's error unless `sent` (what a PQsend* call
  // returned) is true.
  void CheckSent(int sent);
  // The next result of the command in progress, null once all came. A COPY
  // is refused (from the client) or its data dropped (to the client), since
  // neither has a place in a row cursor.
  PgResultPtr NextResult();
  // Reads and drops every remaining result of the command in progress, and
  // returns the first failure among them.
  std::optional<DatabaseError> DrainResults();
  // Ends the command in progress whose results nobody wants. Results
  // already received are dropped; when more are still to come and
  // `may_cancel`, the server is asked to stop the command rather than
  // send them all.
  void Abandon(bool may_cancel) noexcept;

  static bool IsFailure(const PGresult* result);
  // Sends a cancel request for every open connection of the process (see
  // Provider::CancelRunningStatements); one with nothing running ignores
  // it. Safe on any thread: each uses its cancel handle, made when it
  // opened, never the connection itself.
  static void CancelAll() noexcept;
  // The failure that `result` reports (or the connection's, for a null
  // result), noting a lost connection.
  DatabaseError ErrorOf(const PGresult* result);
  // Raises ErrorOf(result) when `result` is null or a failure.
  void Check(const PGresult* result);

 private:
  // Adds the one row of `row` to `rows`, which it starts when empty.
  static void AppendRow(PgResultPtr& rows, const PGresult& row);
  bool DropReadyResults();
  void Discard() noexcept;
  // After the last command of a pipeline: reads its end (unless
  // `end_read`) and leaves pipeline mode.
  void EndPipeline(bool end_read = false);

  PgConnectionPtr connection_;
  const PgCancelPtr cancel_;
  PostgresResultReader* reader_ = nullptr;
  bool lost_ = false;
  bool in_transaction_at_start_ = false;
  bool pipelined_ = false;  // in pipeline mode, the batch's end still to read
};

}  // namespace fa
