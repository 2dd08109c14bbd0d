#include "providers/PostgresConnection.h"

#include <mutex>
#include <set>

#include <poll.h>

#include <new>
#include <utility>

#include "providers/PostgresRoundTrips.h"
#include "providers/ProviderErrors.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "PostgreSQL provider";
constexpr const char* kCopyRefusal = "COPY with the client is not supported by this provider";

// libpq ends its messages with a line break.
std::string Trimmed(const char* message) {
  return std::string(TrimSpace(message != nullptr ? message : ""));
}

std::string ErrorField(const PGresult* result, int field) {
  const char* value = result != nullptr ? PQresultErrorField(result, field) : nullptr;
  return value != nullptr ? value : "";
}

// A message can name what the conninfo held; the password must not show.
void HidePassword(std::string& message, std::string_view password) {
  if (password.empty()) return;
  for (std::size_t at = message.find(password); at != std::string::npos;
       at = message.find(password, at)) {
    message.replace(at, password.size(), "***");
  }
}

// The server's notices (NOTICE, WARNING) are not errors; libpq would print
// them on stderr.
void IgnoreNotice(void* /*context*/, const char* /*message*/) {}

bool IsCopy(ExecStatusType status) {
  return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

}  // namespace

std::shared_ptr<PostgresConnection> PostgresConnection::Open(const std::string& conninfo,
                                                             std::string_view password) {
  PgConnectionPtr connection(PQconnectdb(conninfo.c_str()));
  if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
    std::string message = connection ? Trimmed(PQerrorMessage(connection.get())) : "out of memory";
    HidePassword(message, password);
    RaiseDatabaseError("08001", kSource, "Cannot connect to PostgreSQL: " + message);
  }
  PQsetNoticeProcessor(connection.get(), IgnoreNotice, nullptr);
  return std::make_shared<PostgresConnection>(std::move(connection));
}

namespace {

// Every open connection, for CancelAll.
struct OpenConnections {
  std::mutex mutex;
  std::set<PostgresConnection*> connections;

  static OpenConnections& Instance() {
    static OpenConnections open;
    return open;
  }
};

}  // namespace

PostgresConnection::PostgresConnection(PgConnectionPtr connection)
    : connection_(std::move(connection)), cancel_(PQgetCancel(connection_.get())) {
  OpenConnections& open = OpenConnections::Instance();
  const std::lock_guard lock(open.mutex);
  open.connections.insert(this);
}

PostgresConnection::~PostgresConnection() {
  OpenConnections& open = OpenConnections::Instance();
  const std::lock_guard lock(open.mutex);
  open.connections.erase(this);
}

void PostgresConnection::CancelAll() noexcept {
  OpenConnections& open = OpenConnections::Instance();
  const std::lock_guard lock(open.mutex);
  for (const PostgresConnection* connection : open.connections) {
    char reason[256];
    if (connection->cancel_) PQcancel(connection->cancel_.get(), reason, sizeof reason);
  }
}

bool PostgresConnection::Healthy() const {
  return !lost_ && PQstatus(connection_.get()) == CONNECTION_OK;
}

bool PostgresConnection::Probe() {
  if (!Healthy()) return false;
  pollfd socket{PQsocket(connection_.get()), POLLIN, 0};
  // A few rounds at most: a farewell message may come before the close.
  for (int round = 0; round < 3 && poll(&socket, 1, 0) > 0; ++round) {
    if (PQconsumeInput(connection_.get()) == 0 || PQstatus(connection_.get()) != CONNECTION_OK) {
      lost_ = true;
      return false;
    }
  }
  return true;
}

bool PostgresConnection::InTransaction() const {
  switch (PQtransactionStatus(connection_.get())) {
    case PQTRANS_INTRANS:
    case PQTRANS_INERROR:
      return true;
    case PQTRANS_ACTIVE:
      return in_transaction_at_start_;
    default:
      return false;
  }
}

std::string_view PostgresConnection::Setting(const char* name) const {
  const char* value = PQparameterStatus(connection_.get(), name);
  return value != nullptr ? value : "";
}

void PostgresConnection::StartCommand(bool transaction_pending) {
  if (PostgresResultReader* reader = std::exchange(reader_, nullptr)) reader->ReadRemaining();
  in_transaction_at_start_ = InTransaction() || transaction_pending;
}

void PostgresConnection::StartPipeline() {
  CheckSent(PQenterPipelineMode(connection_.get()));  // counts the batch's one exchange
  pipelined_ = true;
}

void PostgresConnection::SyncPipeline() { CheckSent(PQpipelineSync(connection_.get())); }

PostgresConnection::Reply PostgresConnection::TakeReply() {
  Reply reply;
  bool row_by_row = false;
  // Each statement's results end with a null.
  while (PgResultPtr result{PQgetResult(connection_.get())}) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (IsFailure(result.get())) {
      if (!reply.failure) reply.failure = ErrorOf(result.get());
    } else if (status == PGRES_SINGLE_TUPLE) {
      // libpq keeps a row mode asked for a statement outside a pipeline
      // until it moves past the next pipeline's first statement, whose
      // rows then come one result each, closed by an empty one.
      AppendRow(reply.rows, *result);
      row_by_row = true;
    } else if (status == PGRES_TUPLES_OK && !row_by_row) {
      reply.rows = std::move(result);
    }
  }
  return reply;
}

void PostgresConnection::AppendRow(PgResultPtr& rows, const PGresult& row) {
  if (!rows) {
    rows.reset(PQcopyResult(&row, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES));
    if (!rows) throw std::bad_alloc();
    return;
  }
  const int at = PQntuples(rows.get());
  for (int column = 0; column < PQnfields(&row); ++column) {
    // A null is set by a length of -1.
    const int length = PQgetisnull(&row, 0, column) != 0 ? -1 : PQgetlength(&row, 0, column);
    if (PQsetvalue(rows.get(), at, column, PQgetvalue(&row, 0, column), length) == 0) {
      throw std::bad_alloc();
    }
  }
}

void PostgresConnection::EndPipeline(bool end_read) {
  pipelined_ = false;
  PGconn* connection = connection_.get();
  // The end follows the last command's null; two nulls in a row mean that
  // nothing more is coming (the end was never sent).
  for (int nulls = 0; !end_read && nulls < 2 && PQstatus(connection) == CONNECTION_OK;) {
    const PgResultPtr result(PQgetResult(connection));
    if (!result) {
      ++nulls;
      continue;
    }
    nulls = 0;
    if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
  }
  // Left in pipeline mode, the connection would take no plain command.
  if (PQexitPipelineMode(connection) == 0) lost_ = true;
}

void PostgresConnection::ClearReader(const PostgresResultReader* reader) {
  if (reader_ == reader) reader_ = nullptr;
}

PgResultPtr PostgresConnection::Exec(const char* sql) {
  PgResultPtr result = ExecUnchecked(sql);
  Check(result.get());
  return result;
}

PgResultPtr PostgresConnection::ExecUnchecked(const char* sql) {
  PostgresRoundTrips::Add();
  return PgResultPtr(PQexec(connection_.get(), sql));
}

PgResultPtr PostgresConnection::Prepare(const char* name, const char* text, int count,
                                        const std::uint32_t* types) {
  PostgresRoundTrips::Add();
  PgResultPtr result(PQprepare(connection_.get(), name, text, count, types));
  Check(result.get());
  return result;
}

void PostgresConnection::CheckSent(int sent) {
  if (sent == 0) throw ErrorOf(nullptr);
  // Inside a pipeline the batch went out as one exchange, counted when it
  // started.
  if (!pipelined_) PostgresRoundTrips::Add();
}

PgResultPtr PostgresConnection::NextResult() {
  PgResultPtr result(PQgetResult(connection_.get()));
  if (pipelined_ && !result) EndPipeline();
  if (pipelined_ && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
    EndPipeline(/*end_read=*/true);
    return nullptr;
  }
  while (result && IsCopy(PQresultStatus(result.get()))) {
    if (PQresultStatus(result.get()) == PGRES_COPY_OUT) {
      char* data = nullptr;
      while (PQgetCopyData(connection_.get(), &data, 0) > 0) PQfreemem(data);
    } else {
      PQputCopyEnd(connection_.get(), kCopyRefusal);
    }
    result.reset(PQgetResult(connection_.get()));
  }
  return result;
}

std::optional<DatabaseError> PostgresConnection::DrainResults() {
  std::optional<DatabaseError> first_failure;
  while (const PgResultPtr result = NextResult()) {
    if (IsFailure(result.get()) && !first_failure) first_failure = ErrorOf(result.get());
  }
  return first_failure;
}

void PostgresConnection::Abandon(bool may_cancel) noexcept {
  if (DropReadyResults()) return;
  // A cancel costs a connection of its own; worth it only when rows are
  // still coming. PQcancel returns once the server has taken the request,
  // so it cannot reach the next command instead of this one.
  if (may_cancel) {
    const PgCancelPtr cancel(PQgetCancel(connection_.get()));
    char error[256];
    if (cancel) PQcancel(cancel.get(), error, sizeof error);
  }
  Discard();
}

bool PostgresConnection::IsFailure(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
         status == PGRES_NONFATAL_ERROR || status == PGRES_PIPELINE_ABORTED;
}

DatabaseError PostgresConnection::ErrorOf(const PGresult* result) {
  std::string description = ErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  if (description.empty()) {
    description = Trimmed(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(Get()));
  }
  if (const std::string detail = ErrorField(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty()) {
    description += ": " + detail;
  }
  if (PQstatus(Get()) != CONNECTION_OK) lost_ = true;
  std::string state = ErrorField(result, PG_DIAG_SQLSTATE);
  if (state.empty()) state = lost_ ? "08006" : "HY000";
  // Class 08 is a broken connection; 57P0x the server ending the session.
  if (state.starts_with("08") || state.starts_with("57P")) lost_ = true;
  return MakeDatabaseError(state, kSource, std::move(description));
}

void PostgresConnection::Check(const PGresult* result) {
  if (result == nullptr || IsFailure(result)) throw ErrorOf(result);
}

// Drops the results that have arrived, without waiting for more; true when
// that was all of them. Input is taken in once only: a server still
// producing rows would otherwise keep this going to the end.
bool PostgresConnection::DropReadyResults() {
  PGconn* connection = connection_.get();
  if (PQconsumeInput(connection) == 0) return false;
  while (PQisBusy(connection) == 0) {
    const PgResultPtr result(PQgetResult(connection));
    if (!result) {
      // The batch's end comes right after the command's.
      if (pipelined_) EndPipeline();
      return true;
    }
    if (IsCopy(PQresultStatus(result.get()))) return false;
  }
  return false;
}

void PostgresConnection::Discard() noexcept {
  while (const PgResultPtr result = NextResult()) {
  }
  if (PQstatus(connection_.get()) != CONNECTION_OK) lost_ = true;
}

}  // namespace fa
