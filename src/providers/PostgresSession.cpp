#include "providers/PostgresSession.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

#include "providers/PostgresCursor.h"
#include "providers/PostgresParameters.h"
#include "providers/ProviderErrors.h"
#include "providers/SqlBatch.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "PostgreSQL provider";

// ODBC scalar-function bits (SQL_FN_NUM_*, SQL_FN_STR_*, SQL_FN_SYS_*,
// SQL_FN_TD_*) of the functions the server has under the name or with the
// meaning ODBC gives them.
constexpr std::int32_t kNumericFunctions =
    0x1 | 0x2 | 0x4 | 0x8 | 0x10 |   // ABS ACOS ASIN ATAN ATAN2
    0x20 | 0x40 | 0x80 | 0x100 |     // CEILING COS COT EXP
    0x200 | 0x400 | 0x800 |          // FLOOR LOG (ln) MOD
    0x1000 | 0x2000 | 0x4000 |       // SIGN SIN SQRT
    0x8000 | 0x10000 | 0x20000 |     // TAN PI RAND (random)
    0x40000 | 0x80000 | 0x100000 |   // DEGREES LOG10 POWER
    0x200000 | 0x400000 | 0x800000;  // RADIANS ROUND TRUNCATE (trunc)
constexpr std::int32_t kStringFunctions =
    0x1 | 0x4 | 0x8 | 0x10 |          // CONCAT LEFT LTRIM LENGTH
    0x20 | 0x40 | 0x80 | 0x100 |      // LOCATE (strpos) LCASE (lower) REPEAT REPLACE
    0x200 | 0x400 | 0x800 | 0x1000 |  // RIGHT RTRIM SUBSTRING UCASE (upper)
    0x2000 | 0x4000 |                 // ASCII CHAR (chr)
    0x80000 | 0x100000 | 0x200000 |   // BIT_LENGTH CHAR_LENGTH CHARACTER_LENGTH
    0x400000 | 0x800000;              // OCTET_LENGTH POSITION
constexpr std::int32_t kSystemFunctions = 0x1 | 0x2 | 0x4;  // USERNAME DBNAME IFNULL (coalesce)
constexpr std::int32_t kTimeDateFunctions =
    0x1 |                          // NOW
    0x20000 | 0x40000 | 0x80000 |  // CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP
    0x100000;                      // EXTRACT

// The rows a statement changed, or nothing when it reports none. A query's
// own rows are no change; INSERT ... RETURNING and the like count.
std::optional<std::int64_t> RowsChanged(PGresult* result) {
  const std::string_view count = PQcmdTuples(result);
  if (count.empty()) return std::nullopt;
  const std::string_view tag = PQcmdStatus(result);
  if (PQnfields(result) > 0 && (tag.starts_with("SELECT") || tag.starts_with("FETCH"))) {
    return std::nullopt;
  }
  std::int64_t rows = -1;
  std::from_chars(count.data(), count.data() + count.size(), rows);
  return rows;
}

// Stopping a command undoes what it changed, and spoils the transaction it
// runs in; only a plain read outside a transaction may be stopped (what a
// function called by that read wrote goes with it: nobody wanted its rows).
bool MayCancel(std::string_view sql, bool in_transaction) {
  if (in_transaction) return false;
  const std::string keyword = FirstKeyword(sql);
  return keyword == "SELECT" || keyword == "VALUES" || keyword == "TABLE" || keyword == "SHOW";
}

// `sql` in upper case, each run of white space one blank.
std::string Normalized(std::string_view sql) {
  std::string text;
  for (const char c : ToUpperAscii(sql)) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  return text;
}

bool HasMarkers(const std::vector<MarkedStatement>& statements) {
  for (const MarkedStatement& statement : statements) {
    if (statement.markers > 0) return true;
  }
  return false;
}

}  // namespace

PostgresSession::PostgresSession(std::shared_ptr<PostgresConnection> connection)
    : connection_(std::move(connection)) {
  // Dates are read in the ISO form only.
  if (!connection_->Setting("DateStyle").starts_with("ISO")) {
    connection_->Exec("SET DateStyle = ISO");
  }
  // Servers before 12 write floats with 15 digits unless asked for all.
  if (PQserverVersion(connection_->Get()) < 120000) {
    connection_->Exec("SET extra_float_digits = 3");
  }
}

std::unique_ptr<Cursor> PostgresSession::Query(std::string_view sql,
                                               const std::vector<BoundParameter>& params) {
  StartCommand();
  const bool may_cancel = MayCancel(sql, InTransaction());
  const std::vector<MarkedStatement>& statements = Analyzed(sql);
  if (!HasMarkers(statements)) {
    if (statements.size() == 1 && !deferred_.empty()) {
      // One statement goes out in the pipeline of what is held, ahead of it.
      const std::string text(sql);
      SendAfterDeferred([&] {
        connection_->CheckSent(PQsendQueryParams(connection_->Get(), text.c_str(), 0, nullptr,
                                                 nullptr, nullptr, nullptr, 0));
      });
    } else {
      FlushDeferred();
      connection_->CheckSent(PQsendQuery(connection_->Get(), std::string(sql).c_str()));
    }
    return std::make_unique<PostgresCursor>(connection_, FirstResultWithColumns(), may_cancel);
  }
  const std::vector<Part> parts = SplitIntoParts(statements, params);
  if (parts.empty()) return std::make_unique<PostgresCursor>(connection_, nullptr, false);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) ExecutePart(parts[i]);
  return QueryPart(parts.back(), may_cancel);
}

std::unique_ptr<Cursor> PostgresSession::QueryWhole(std::string_view sql,
                                                    const std::vector<BoundParameter>& params) {
  // One result holding every row costs far less than a result per row.
  whole_results_ = true;
  try {
    auto cursor = Query(sql, params);
    whole_results_ = false;
    return cursor;
  } catch (...) {
    whole_results_ = false;
    throw;
  }
}

std::int64_t PostgresSession::Execute(std::string_view sql,
                                      const std::vector<BoundParameter>& params) {
  if (params.empty() && Deferrable(sql)) {
    deferred_.push_back(HeldStatement::OfText(sql));
    return -1;  // none of them changes rows
  }
  StartCommand();
  const std::vector<MarkedStatement>& statements = Analyzed(sql);
  if (!HasMarkers(statements)) {
    FlushDeferred();
    return ExecuteText(sql);
  }
  std::int64_t count = -1;
  for (const Part& part : SplitIntoParts(statements, params)) {
    if (const std::int64_t rows = ExecutePart(part); rows >= 0) count = rows;
  }
  return count;
}

std::shared_ptr<HeldAnswer> PostgresSession::Hold(HeldKind kind, std::string_view sql,
                                                  const std::vector<BoundParameter>& params) {
  const bool wants_rows = kind != HeldKind::kEffect;
  auto answer = std::make_shared<HeldAnswer>();
  if (!InTransaction() && !batching_) {
    if (wants_rows) return AnswerNow(*this, sql, params);
    Execute(sql, params);
    answer->done = true;
    return answer;
  }
  if (held_failure_) {
    // It comes after a statement that failed, and so never runs.
    answer->failure = held_failure_;
    answer->done = true;
    return answer;
  }
  Enqueue(sql, params, wants_rows ? answer : nullptr);
  return answer;
}

std::unique_ptr<Cursor> PostgresSession::TakeHeld(HeldAnswer& answer) {
  if (!answer.done) {
    StartCommand();
    SendHeldAlone();
  }
  return TakeRows(answer);
}

void PostgresSession::FlushHeld() {
  // Settings, savepoints and the like may wait for the next call as they
  // always have; a caller's held statement may not.
  const bool callers = std::any_of(deferred_.begin(), deferred_.end(),
                                   [](const auto& held) { return held->HeldByCaller(); });
  if (callers || held_failure_) {
    StartCommand();
    FlushDeferred();
  }
}

void PostgresSession::DropHeld() {
  DropHeldStatements(DroppedWithTransaction(kSource));
  held_failure_.reset();
}

void PostgresSession::Enqueue(std::string_view sql, const std::vector<BoundParameter>& params,
                              std::shared_ptr<HeldAnswer> answer) {
  using Kind = HeldStatement::Kind;
  const std::vector<MarkedStatement>& statements = Analyzed(sql);
  // Without values each statement goes as its own text (the server takes
  // one per text in a pipeline); the rows are the last one's.
  if (!HasMarkers(statements)) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
      auto held = HeldStatement::OfText(statements[i].text, Kind::kCallerText);
      held->answer = i + 1 == statements.size() ? answer : nullptr;
      deferred_.push_back(std::move(held));
    }
    return;
  }
  if (statements.size() != 1) {
    throw DatabaseError({DiagnosticRecord{
        kErrFail, kSource, "A held statement with values must be a single one", 0, "HY000"}});
  }
  if (statements.front().markers > params.size()) RaiseTooFewParameters(kSource);
  auto held = std::make_unique<HeldStatement>();
  held->answer = std::move(answer);
  held->params.assign(params.begin(), params.begin() + statements.front().markers);
  held->values =
      std::make_unique<PostgresParameters>(std::span<const BoundParameter>(held->params));
  const std::string& text = statements.front().text;
  // A new statement is prepared in the batch, ahead of its run, in the
  // state that the statements before it make; cached ones cost nothing.
  bool fresh = false;
  held->prepared = NameInBatch(text, held->values->Types(), &fresh);
  held->kind = fresh ? Kind::kPrepareAndRun : Kind::kRunPrepared;
  if (fresh) {
    held->text = text;
    held->types = held->values->Types();
  }
  deferred_.push_back(std::move(held));
}

std::string PostgresSession::NameInBatch(const std::string& text,
                                         const std::vector<std::uint32_t>& types, bool* fresh) {
  std::string evicted;
  std::string name = statements_.NameInPipeline(text, types, fresh, &evicted);
  if (!evicted.empty()) deferred_.push_back(HeldStatement::OfText("DEALLOCATE " + evicted));
  return name;
}

void PostgresSession::Begin(bool /*for_writing*/) {
  deferred_.push_back(HeldStatement::OfText("BEGIN"));
  begin_deferred_ = true;
  // A session's statements may have gone stale with another's: a new
  // transaction, which names none of them yet, starts on fresh ones.
  if (statements_.CatchUp()) {
    stale_.clear();
    deferred_.push_back(HeldStatement::OfText("DEALLOCATE ALL"));
  }
}

void PostgresSession::Commit() {
  StartCommand();
  if (held_failure_ || PQtransactionStatus(connection_->Get()) == PQTRANS_INERROR) {
    const std::optional<DatabaseError> failure = std::exchange(held_failure_, std::nullopt);
    DropHeldStatements(failure.value_or(DatabaseError(
        {DiagnosticRecord{kErrFail, kSource, "The transaction failed", 0, "25P02"}})));
    connection_->Exec("ROLLBACK");
    // A statement sent ahead failed: its own failure is the one to raise,
    // as it would have been had it run alone.
    if (failure) throw *failure;
    RaiseFailedTransaction(kSource);
  }
  try {
    SendAfterDeferred([&] {
      connection_->CheckSent(PQsendQueryParams(connection_->Get(), "COMMIT", 0, nullptr, nullptr,
                                               nullptr, nullptr, 0));
    });
    LastResult();
  } catch (const DatabaseError&) {
    // A held statement failed before the COMMIT: the transaction is still
    // open, in error.
    held_failure_.reset();
    if (connection_->Healthy() && connection_->InTransaction()) {
      const PgResultPtr ignored = connection_->ExecUnchecked("ROLLBACK");
    }
    throw;
  }
}

void PostgresSession::Rollback() {
  StartCommand();
  // Held statements are moot: a BEGIN among them never went out, and what
  // the others would set a rollback undoes.
  held_failure_.reset();
  if (!deferred_.empty()) {
    DropHeldStatements(DroppedWithTransaction(kSource));
    ForgetSettings();
  }
  if (connection_->InTransaction()) connection_->Exec("ROLLBACK");
}

std::map<std::string, Variant> PostgresSession::Properties() {
  return {
      {"DBMS Name", Variant("PostgreSQL")},
      {"DBMS Version", Variant(connection_->Setting("server_version"))},
      {"Multiple Results", Variant(std::int32_t{1})},
      {"Like Escape Clause", Variant("Y")},
      {"Integrity Enhancement Facility", Variant(true)},
      {"Numeric Functions", Variant(kNumericFunctions)},
      {"String Functions", Variant(kStringFunctions)},
      {"System Functions", Variant(kSystemFunctions)},
      {"Time/Date Functions", Variant(kTimeDateFunctions)},
  };
}

// Read at each statement: a SET may change it at any time.
bool PostgresSession::BackslashEscapes() const {
  return connection_->Setting("standard_conforming_strings") == "off";
}

bool PostgresSession::Deferrable(std::string_view sql) {
  // Outside a transaction block a pipeline runs as one transaction: a held
  // setting would go with a command that fails after it.
  if (!InTransaction()) return false;
  const std::string keyword = FirstKeyword(sql);
  if (keyword != "SAVEPOINT" && keyword != "RELEASE" && keyword != "LOCK" && keyword != "SET") {
    return false;
  }
  const std::vector<MarkedStatement>& statements = Analyzed(sql);
  if (statements.size() != 1 || statements.front().markers > 0) return false;
  if (keyword != "SET") return true;
  // Other settings may change how the client reads text and values.
  const std::string text = Normalized(sql);
  return text.starts_with("SET SESSION CHARACTERISTICS ") || text.starts_with("SET TRANSACTION ");
}

template <typename Send>
void PostgresSession::SendAfterDeferred(Send send) {
  RaiseHeldFailure();
  if (deferred_.empty() && stale_.empty()) {
    send();
    return;
  }
  if (std::optional<DatabaseError> failure = SendBatch(send)) {
    connection_->DrainResults();
    // Outside a transaction block the batch's failure ended its own.
    if (InTransaction()) held_failure_ = failure;
    throw *failure;
  }
}

template <typename Send>
std::optional<DatabaseError> PostgresSession::SendBatch(Send send) {
  std::vector<std::unique_ptr<HeldStatement>> batch = std::exchange(deferred_, {});
  // The server still holds the statements forgotten as stale. They go
  // ahead of anything that may fail (after the BEGIN, which opens the
  // batch when it is there).
  if (!stale_.empty()) {
    const auto at = batch.begin() + (begin_deferred_ ? 1 : 0);
    std::vector<std::unique_ptr<HeldStatement>> deallocations;
    for (const std::string& name : std::exchange(stale_, {})) {
      deallocations.push_back(HeldStatement::OfText("DEALLOCATE " + name));
    }
    batch.insert(at, std::make_move_iterator(deallocations.begin()),
                 std::make_move_iterator(deallocations.end()));
  }
  begin_deferred_ = false;
  PGconn* connection = connection_->Get();
  connection_->StartPipeline();
  for (const std::unique_ptr<HeldStatement>& held : batch) {
    if (held->Prepares()) {
      connection_->CheckSent(PQsendPrepare(connection, held->prepared.c_str(), held->text.c_str(),
                                           static_cast<int>(held->types.size()),
                                           held->types.data()));
    }
    if (!held->Runs()) continue;
    if (!held->RunsPrepared()) {
      connection_->CheckSent(PQsendQueryParams(connection, held->text.c_str(), 0, nullptr, nullptr,
                                               nullptr, nullptr, 0));
    } else {
      const PostgresParameters& values = *held->values;
      connection_->CheckSent(PQsendQueryPrepared(connection, held->prepared.c_str(), values.Count(),
                                                 values.Values(), values.Lengths(),
                                                 values.Formats(), 0));
    }
  }
  send();
  connection_->SyncPipeline();
  // A failure skips every statement after it in the batch; those that
  // would read rows get the failure instead.
  std::optional<DatabaseError> first_failure;
  for (const std::unique_ptr<HeldStatement>& held : batch) {
    if (held->Prepares()) {
      PostgresConnection::Reply prepared = connection_->TakeReply();
      if (!first_failure && prepared.failure) first_failure = std::move(prepared.failure);
      // Skipped after a failure, or failed itself: the server has no such
      // statement.
      if (first_failure) statements_.Drop(held->text, held->types);
    }
    if (!held->Runs()) continue;
    PostgresConnection::Reply reply = connection_->TakeReply();
    if (reply.failure && held->kind == HeldStatement::Kind::kRunPrepared) {
      ForgetIfStale(held->prepared, *reply.failure);
    }
    if (!first_failure && reply.failure) first_failure = std::move(reply.failure);
    if (!held->answer) continue;
    held->answer->done = true;
    if (first_failure) {
      held->answer->failure = first_failure;
    } else {
      held->answer->rows = PostgresCursor::OfWholeResult(connection_, std::move(reply.rows));
    }
  }
  if (first_failure) ForgetSettings();  // a setting held may not have been made
  return first_failure;
}

void PostgresSession::FlushDeferred() {
  SendHeldAlone();
  RaiseHeldFailure();
}

void PostgresSession::SendHeldAlone() {
  if (deferred_.empty()) return;
  std::optional<DatabaseError> failure = SendBatch([] {});
  connection_->DrainResults();
  if (failure && !held_failure_) held_failure_ = std::move(failure);
}

void PostgresSession::RaiseHeldFailure() {
  if (held_failure_) throw *held_failure_;
}

void PostgresSession::DropHeldStatements(const DatabaseError& reason) {
  for (const std::unique_ptr<HeldStatement>& held : deferred_) {
    // Never sent: the server has no such statement.
    if (held->Prepares()) statements_.Drop(held->text, held->types);
    if (!held->answer || held->answer->done) continue;
    held->answer->failure = reason;
    held->answer->done = true;
  }
  deferred_.clear();
  begin_deferred_ = false;
}

PgResultPtr PostgresSession::LastResult() {
  PgResultPtr last;
  std::optional<DatabaseError> first_failure;
  while (PgResultPtr result = connection_->NextResult()) {
    if (PostgresConnection::IsFailure(result.get())) {
      if (!first_failure) first_failure = connection_->ErrorOf(result.get());
    } else {
      last = std::move(result);
    }
  }
  if (first_failure) throw *first_failure;
  return last;
}

const std::vector<MarkedStatement>& PostgresSession::Analyzed(std::string_view sql) {
  constexpr std::size_t kCapacity = 256;  // one-off texts must not pile up
  const bool backslash_escapes = BackslashEscapes();
  if (backslash_escapes != analyzed_with_backslash_escapes_ || analyzed_.size() >= kCapacity) {
    analyzed_.clear();
    analyzed_with_backslash_escapes_ = backslash_escapes;
  }
  if (const auto found = analyzed_.find(sql); found != analyzed_.end()) return found->second;
  std::vector<MarkedStatement> statements;
  for (const BatchStatement& statement : SplitBatch(sql)) {
    statements.push_back(NumberMarkers(statement.text, backslash_escapes));
  }
  return analyzed_.emplace(std::string(sql), std::move(statements)).first->second;
}

std::vector<PostgresSession::Part> PostgresSession::SplitIntoParts(
    const std::vector<MarkedStatement>& statements, const std::vector<BoundParameter>& params) {
  const std::span<const BoundParameter> all(params);
  std::vector<Part> parts;
  std::size_t next = 0;
  for (const MarkedStatement& statement : statements) {
    if (statement.markers > all.size() - next) RaiseTooFewParameters(kSource);
    parts.push_back(Part{&statement, all.subspan(next, statement.markers)});
    next += statement.markers;
  }
  return parts;
}

std::int64_t PostgresSession::ExecuteText(std::string_view sql) {
  connection_->CheckSent(PQsendQuery(connection_->Get(), std::string(sql).c_str()));
  std::int64_t count = -1;
  std::optional<DatabaseError> first_failure;
  while (const PgResultPtr result = connection_->NextResult()) {
    if (PostgresConnection::IsFailure(result.get())) {
      if (!first_failure) first_failure = connection_->ErrorOf(result.get());
    } else if (const std::optional<std::int64_t> rows = RowsChanged(result.get())) {
      count = *rows;
    }
  }
  if (first_failure) throw *first_failure;
  return count;
}

std::int64_t PostgresSession::ExecutePart(const Part& part) {
  const PostgresParameters values(part.params);
  const PgResultPtr result = WithPrepared(part, values, [&](const std::string& name) {
    SendAfterDeferred([&] {
      connection_->CheckSent(PQsendQueryPrepared(connection_->Get(), name.c_str(), values.Count(),
                                                 values.Values(), values.Lengths(),
                                                 values.Formats(), 0));
    });
    return LastResult();
  });
  return RowsChanged(result.get()).value_or(-1);
}

std::unique_ptr<Cursor> PostgresSession::QueryPart(const Part& part, bool may_cancel) {
  const PostgresParameters values(part.params);
  PgResultPtr first = WithPrepared(part, values, [&](const std::string& name) {
    SendAfterDeferred([&] {
      connection_->CheckSent(PQsendQueryPrepared(connection_->Get(), name.c_str(), values.Count(),
                                                 values.Values(), values.Lengths(),
                                                 values.Formats(), 0));
    });
    return FirstResultWithColumns();
  });
  return std::make_unique<PostgresCursor>(connection_, std::move(first), may_cancel);
}

template <typename Run>
PgResultPtr PostgresSession::WithPrepared(const Part& part, const PostgresParameters& values,
                                          Run run) {
  const std::string& text = part.statement->text;
  // A new statement is prepared in the batch that runs it, after the held
  // statements, in the state that they make.
  bool fresh = false;
  const std::string name = NameInBatch(text, values.Types(), &fresh);
  if (fresh) deferred_.push_back(HeldStatement::ToPrepare(name, text, values.Types()));
  try {
    return run(name);
  } catch (const DatabaseError& failure) {
    // A kept plan whose tables changed shape since ("cached plan must not
    // change result type") fails before doing anything. Outside a
    // transaction nothing is spoilt, so it is prepared anew and run again;
    // inside one the failure stands, and the statement is prepared afresh
    // by the next transaction.
    if (fresh || !ForgetIfStale(name, failure) || connection_->InTransaction()) throw;
    return run(statements_.Prepare(*connection_, text, values.Types(), &fresh));
  }
}

bool PostgresSession::ForgetIfStale(const std::string& name, const DatabaseError& failure) {
  if (failure.SqlState() != "0A000") return false;
  if (statements_.ForgetName(name)) stale_.push_back(name);
  PostgresStatementCache::MarkAllStale();
  return true;
}

PgResultPtr PostgresSession::FirstResultWithColumns() {
  PGconn* connection = connection_->Get();
  if (!whole_results_) {
#ifdef LIBPQ_HAS_CHUNK_MODE
    constexpr int kRowsPerChunk = 256;
    PQsetChunkedRowsMode(connection, kRowsPerChunk);
#else
    PQsetSingleRowMode(connection);
#endif
  }
  while (PgResultPtr result = connection_->NextResult()) {
    if (PostgresConnection::IsFailure(result.get())) {
      const DatabaseError failure = connection_->ErrorOf(result.get());
      connection_->DrainResults();
      throw failure;
    }
    if (PQnfields(result.get()) > 0) return result;
  }
  return nullptr;
}

}  // namespace fa
