#include "providers/OdbcSession.h"

#include <algorithm>
#include <utility>

#include "ado/ConnectionString.h"
#include "providers/OdbcCursor.h"
#include "providers/OdbcParameters.h"
#include "providers/ProviderErrors.h"
#include "providers/SqlBatch.h"
#include "providers/WideText.h"

namespace fa {

namespace {

// Whether `sql` undoes a failure back to a savepoint, after which the
// transaction is sound again.
bool RollsBackToSavepoint(std::string_view sql) {
  const std::size_t start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  constexpr std::string_view kStatement = "ROLLBACK TO";
  return EqualsIgnoreCase(sql.substr(start, kStatement.size()), kStatement);
}

constexpr std::size_t kFirstInfoCapacity = 256;

SQLINTEGER TextLength(const WideText& text) { return static_cast<SQLINTEGER>(text.Length()); }

}  // namespace

OdbcSession::OdbcSession(std::shared_ptr<const EnvironmentHandle> environment,
                         std::string_view connect_string)
    : connection_(std::make_shared<const ConnectionHandle>(std::move(environment))) {
  WideText text(connect_string);
  connection_->Check(SQLDriverConnectW(connection_->Get(), nullptr, text.Data(), SQL_NTS, nullptr,
                                       0, nullptr, SQL_DRIVER_NOPROMPT));
  product_name_ = InfoText(SQL_DBMS_NAME);
  failure_spoils_transaction_ = EqualsIgnoreCase(product_name_, "PostgreSQL");
  if (EqualsIgnoreCase(product_name_, "SQLite")) {
    one_statement_per_call_ = true;
    // The SQLite driver has no wide entry points: the driver manager would
    // narrow wide text through the C locale and lose every non-ASCII
    // character. Its narrow entry points take UTF-8.
    narrow_statement_text_ = true;
    explicit_transactions_ = true;
    // Codes are matched with LIKE against a case-sensitive unique index.
    RunForCount("PRAGMA case_sensitive_like=ON", {}, RowCount::kNone);
    connection_->Link().ReadGeneralErrorsAsSqlite();
  }
}

std::unique_ptr<Cursor> OdbcSession::Query(std::string_view sql,
                                           const std::vector<BoundParameter>& params) {
  auto parameters = std::make_unique<OdbcParameters>(params);
  std::unique_ptr<const StatementHandle> statement = Run(sql, *parameters);
  return std::make_unique<OdbcCursor>(std::move(statement), std::move(parameters));
}

std::int64_t OdbcSession::Execute(std::string_view sql, const std::vector<BoundParameter>& params) {
  const std::vector<BatchStatement> statements = SplitBatch(sql);
  if (statements.size() <= 1 || !one_statement_per_call_) {
    // One statement tells by its first word what its count means; a batch
    // sent whole is read as its results come.
    return RunForCount(
        sql, params,
        statements.size() == 1 ? RowCountOf(statements.front().text) : RowCount::kUnknown);
  }
  std::int64_t count = -1;
  auto next = params.begin();
  for (const BatchStatement& statement : statements) {
    const auto taken = static_cast<std::ptrdiff_t>(std::min<std::size_t>(
        statement.placeholders, static_cast<std::size_t>(params.end() - next)));
    const std::vector<BoundParameter> own(next, next + taken);
    next += taken;
    if (const std::int64_t rows = RunForCount(statement.text, own, RowCountOf(statement.text));
        rows >= 0) {
      count = rows;
    }
  }
  return count;
}

void OdbcSession::Begin(bool for_writing) {
  if (explicit_transactions_) {
    // The SQLite driver would open a deferred transaction, whose later
    // upgrade to writing fails at once when another writer got there first;
    // an immediate one waits for the write lock instead.
    pending_begin_ = for_writing ? "BEGIN IMMEDIATE" : "BEGIN";
  } else {
    SetAutocommit(false);
  }
  in_transaction_ = true;
  transaction_spoilt_ = false;
}

void OdbcSession::Commit() { EndTransaction(SQL_COMMIT); }

void OdbcSession::Rollback() { EndTransaction(SQL_ROLLBACK); }

std::map<std::string, Variant> OdbcSession::Properties() {
  std::map<std::string, Variant> properties;
  // A property the driver does not answer for is left out.
  auto add = [&properties](const char* name, auto read) {
    try {
      properties.emplace(name, read());
    } catch (const DatabaseError&) {
    }
  };
  add("DBMS Name", [this] { return Variant(InfoText(SQL_DBMS_NAME)); });
  add("DBMS Version", [this] { return Variant(InfoText(SQL_DBMS_VER)); });
  add("Multiple Results",
      [this] { return Variant(std::int32_t{InfoText(SQL_MULT_RESULT_SETS) == "Y" ? 1 : 0}); });
  add("Like Escape Clause", [this] { return Variant(InfoText(SQL_LIKE_ESCAPE_CLAUSE)); });
  add("Integrity Enhancement Facility", [this] { return Variant(InfoText(SQL_INTEGRITY) == "Y"); });
  const std::pair<const char*, SQLUSMALLINT> masks[] = {
      {"Numeric Functions", SQL_NUMERIC_FUNCTIONS},
      {"String Functions", SQL_STRING_FUNCTIONS},
      {"System Functions", SQL_SYSTEM_FUNCTIONS},
      {"Time/Date Functions", SQL_TIMEDATE_FUNCTIONS},
  };
  for (const auto& [name, info_type] : masks) {
    add(name, [this, info_type = info_type] {
      return Variant(static_cast<std::int32_t>(InfoMask(info_type)));
    });
  }
  return properties;
}

std::unique_ptr<const StatementHandle> OdbcSession::Run(std::string_view sql,
                                                        OdbcParameters& parameters) {
  if (pending_begin_ != nullptr) {
    const std::vector<BoundParameter> no_values;
    OdbcParameters none(no_values);
    RunUnwatched(std::exchange(pending_begin_, nullptr), none);
  }
  try {
    auto statement = RunUnwatched(sql, parameters);
    if (transaction_spoilt_ && RollsBackToSavepoint(sql)) transaction_spoilt_ = false;
    return statement;
  } catch (const DatabaseError&) {
    if (in_transaction_ && failure_spoils_transaction_) transaction_spoilt_ = true;
    throw;
  }
}

std::unique_ptr<const StatementHandle> OdbcSession::RunUnwatched(std::string_view sql,
                                                                 OdbcParameters& parameters) {
  auto statement = std::make_unique<const StatementHandle>(connection_);
  // SQL_NO_DATA: a searched UPDATE or DELETE that matched no row.
  if (parameters.Empty()) {
    statement->Check(ExecDirect(statement->Get(), sql), NoData::kIsNormal);
  } else {
    statement->Check(Prepare(statement->Get(), sql));
    parameters.BindTo(*statement);
    statement->Check(SQLExecute(statement->Get()), NoData::kIsNormal);
  }
  return statement;
}

SQLRETURN OdbcSession::ExecDirect(SQLHSTMT statement, std::string_view sql) const {
  if (narrow_statement_text_) {
    std::string text(sql);
    return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                         static_cast<SQLINTEGER>(text.size()));
  }
  WideText text(sql);
  return SQLExecDirectW(statement, text.Data(), TextLength(text));
}

SQLRETURN OdbcSession::Prepare(SQLHSTMT statement, std::string_view sql) const {
  if (narrow_statement_text_) {
    std::string text(sql);
    return SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                      static_cast<SQLINTEGER>(text.size()));
  }
  WideText text(sql);
  return SQLPrepareW(statement, text.Data(), TextLength(text));
}

std::int64_t OdbcSession::RunForCount(std::string_view sql,
                                      const std::vector<BoundParameter>& params, RowCount kind) {
  OdbcParameters parameters(params);
  const std::unique_ptr<const StatementHandle> statement = Run(sql, parameters);
  // Drivers count what they like for a statement that changes no rows (0,
  // or the rows of the one before); and a change that returns rows
  // (RETURNING) has its count beside its result.
  if (kind == RowCount::kNone) return -1;
  std::int64_t count = -1;
  do {
    SQLSMALLINT columns = 0;
    statement->Check(SQLNumResultCols(statement->Get(), &columns));
    if (columns == 0 || kind == RowCount::kChanged) {
      SQLLEN rows = -1;
      statement->Check(SQLRowCount(statement->Get(), &rows));
      if (rows >= 0) count = rows;
    }
  } while (statement->Check(SQLMoreResults(statement->Get()), NoData::kIsNormal) != SQL_NO_DATA);
  return count;
}

void OdbcSession::RollbackQuietly() {
  try {
    RunForCount("ROLLBACK", {}, RowCount::kNone);
  } catch (const DatabaseError&) {
    // No transaction was open (SQLite ended it itself on the error).
  }
}

void OdbcSession::SetAutocommit(bool on) {
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  connection_->Check(SQLSetConnectAttrW(connection_->Get(), SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER));
}

void OdbcSession::EndTransaction(SQLSMALLINT completion) {
  if (completion == SQL_COMMIT && transaction_spoilt_) {
    // The server undid the transaction when a statement in it failed (or
    // the driver did, as psqlODBC does at its rollback level 1); a commit
    // that went through quietly would report lost work as done.
    EndTransaction(SQL_ROLLBACK);
    RaiseFailedTransaction("ODBC provider");
  }
  in_transaction_ = false;
  transaction_spoilt_ = false;
  if (explicit_transactions_) {
    // Nothing ran: the transaction never began.
    if (std::exchange(pending_begin_, nullptr) != nullptr) return;
    if (completion == SQL_COMMIT) {
      try {
        RunForCount("COMMIT", {}, RowCount::kNone);
        return;
      } catch (const DatabaseError&) {
        RollbackQuietly();
        throw;
      }
    }
    RollbackQuietly();
    return;
  }
  try {
    connection_->Check(SQLEndTran(SQL_HANDLE_DBC, connection_->Get(), completion));
  } catch (const DatabaseError&) {
    // Whatever a failed end left open must not ride on the next statement:
    // undo it and go back to autocommit. The first failure is the one to
    // report, so failures of this clean-up are dropped.
    try {
      connection_->Check(SQLEndTran(SQL_HANDLE_DBC, connection_->Get(), SQL_ROLLBACK));
      SetAutocommit(true);
    } catch (const DatabaseError&) {
    }
    throw;
  }
  SetAutocommit(true);
}

std::string OdbcSession::InfoText(SQLUSMALLINT info_type) {
  std::vector<SQLWCHAR> text(kFirstInfoCapacity);
  SQLSMALLINT length_in_bytes = 0;
  auto read = [&] {
    connection_->Check(SQLGetInfoW(connection_->Get(), info_type, text.data(),
                                   static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR)),
                                   &length_in_bytes));
  };
  read();
  const auto units =
      static_cast<std::size_t>(std::max<SQLSMALLINT>(length_in_bytes, 0)) / sizeof(SQLWCHAR);
  if (units >= text.size()) {  // cut; ask again with room for all of it
    text.resize(units + 1);
    read();
  }
  return WideText::ToUtf8(text.data(), std::min(units, text.size() - 1));
}

SQLUINTEGER OdbcSession::InfoMask(SQLUSMALLINT info_type) {
  SQLUINTEGER mask = 0;
  connection_->Check(SQLGetInfoW(connection_->Get(), info_type, &mask, sizeof(mask), nullptr));
  return mask;
}

}  // namespace fa
