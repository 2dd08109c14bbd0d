#include "providers/SqliteSession.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ado/ConnectionString.h"
#include "providers/ProviderErrors.h"
#include "providers/SqlBatch.h"
#include "providers/SqliteCursor.h"
#include "providers/SqliteErrorCodes.h"
#include "providers/ValueText.h"

namespace fa {

namespace {

constexpr const char* kSource = "SQLite provider";

void CheckBind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc);
}

void BindOne(sqlite3* db, sqlite3_stmt* statement, int index, const Variant& value) {
  const auto& raw = value.Raw();
  int rc = SQLITE_OK;
  if (const auto* text = std::get_if<std::string>(&raw)) {
    rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                           SQLITE_TRANSIENT);
  } else if (const auto* i4 = std::get_if<std::int32_t>(&raw)) {
    rc = sqlite3_bind_int64(statement, index, *i4);
  } else if (const auto* i8 = std::get_if<std::int64_t>(&raw)) {
    rc = sqlite3_bind_int64(statement, index, *i8);
  } else if (const auto* i2 = std::get_if<std::int16_t>(&raw)) {
    rc = sqlite3_bind_int64(statement, index, *i2);
  } else if (const auto* u1 = std::get_if<std::uint8_t>(&raw)) {
    rc = sqlite3_bind_int64(statement, index, *u1);
  } else if (const auto* flag = std::get_if<bool>(&raw)) {
    rc = sqlite3_bind_int64(statement, index, *flag ? 1 : 0);
  } else if (const auto* r8 = std::get_if<double>(&raw)) {
    rc = sqlite3_bind_double(statement, index, *r8);
  } else if (const auto* r4 = std::get_if<float>(&raw)) {
    rc = sqlite3_bind_double(statement, index, *r4);
  } else if (const auto* cy = std::get_if<Currency>(&raw)) {
    rc = sqlite3_bind_double(statement, index, CurrencyAsDouble(*cy));
  } else if (const auto* date = std::get_if<Date>(&raw)) {
    // The ISO form that SQLite's date functions read and the cursor reads back.
    const std::string text_form = TimestampText(*date, kSource);
    rc = sqlite3_bind_text(statement, index, text_form.data(), static_cast<int>(text_form.size()),
                           SQLITE_TRANSIENT);
  } else if (const auto* bytes = std::get_if<ByteArray>(&raw)) {
    // An empty array has no data pointer, which SQLite would bind as NULL.
    rc = bytes->empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                        : sqlite3_bind_blob(statement, index, bytes->data(),
                                            static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
  } else if (value.IsEmptyOrNull()) {
    rc = sqlite3_bind_null(statement, index);
  } else {
    throw ComError(kErrDispTypeMismatch, kSource, "A parameter value of this type cannot be bound");
  }
  CheckBind(db, rc);
}

// Binds the parameters that `statement` takes, starting at `next` in
// `params`, and advances `next` past them.
void BindParameters(sqlite3* db, sqlite3_stmt* statement, const std::vector<BoundParameter>& params,
                    std::size_t& next) {
  const int wanted = sqlite3_bind_parameter_count(statement);
  for (int i = 1; i <= wanted; ++i) {
    if (next >= params.size()) RaiseTooFewParameters(kSource);
    BindOne(db, statement, i, params[next++].value);
  }
}

// Whether the statement reports the rows it changed. SQLite leaves its count
// of changes at the last changing statement's, so a CREATE or a PRAGMA would
// otherwise report the rows of whatever changed rows before it.
bool CountsChangedRows(sqlite3_stmt* statement) {
  return !sqlite3_stmt_readonly(statement) && RowCountOf(sqlite3_sql(statement)) != RowCount::kNone;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

}  // namespace

void ThrowSqliteError(sqlite3* db, int rc) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const char* state = SqlStateForSqliteError(extended, message);
  RaiseDatabaseError(state, kSource, std::move(message), extended);
}

SqliteStatementPtr SqliteStatementCache::Take(std::string_view sql, std::string_view* tail) {
  const auto it = idle_.find(sql);
  if (it != idle_.end()) {
    SqliteStatementPtr statement = std::move(it->second.statement);
    idle_.erase(it);
    *tail = {};
    return statement;
  }
  sqlite3_stmt* raw = nullptr;
  const char* rest = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw, &rest);
  SqliteStatementPtr statement(raw);
  if (rc != SQLITE_OK) ThrowSqliteError(db_, rc);
  *tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
  return statement;
}

void SqliteStatementCache::Return(std::string_view sql, SqliteStatementPtr statement) {
  if (!statement) return;
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
  if (idle_.size() >= kCapacity) EvictLeastRecentlyUsed();
  idle_.emplace(std::string(sql), Idle{std::move(statement), ++clock_});
}

void SqliteStatementCache::EvictLeastRecentlyUsed() {
  idle_.erase(std::min_element(idle_.begin(), idle_.end(), [](const auto& a, const auto& b) {
    return a.second.last_use < b.second.last_use;
  }));
}

std::unique_ptr<SqliteSession> SqliteSession::Open(const std::string& connect_string) {
  const ConnectionString settings(connect_string);
  const std::string file = settings.GetOr("Data Source", "");
  if (file.empty())
    RaiseDatabaseError("08001", kSource, "The connection string names no Data Source");
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDatabasePtr db(raw);
  if (rc != SQLITE_OK) ThrowSqliteError(db.get(), rc);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), std::stoi(settings.GetOr("Busy Timeout", "30000")));
  auto session = std::make_unique<SqliteSession>(std::move(db));
  // A reader never blocks a writer in WAL mode; FULL keeps every commit durable.
  const std::string journal = settings.GetOr("Journal Mode", "WAL");
  const std::string synchronous = settings.GetOr("Synchronous", "FULL");
  for (const std::string& value : {journal, synchronous}) {
    if (value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
        std::string::npos) {
      RaiseDatabaseError("08001", kSource, "Invalid journal or synchronous setting: " + value);
    }
  }
  session->ExecutePlain(("PRAGMA journal_mode=" + journal).c_str());
  session->ExecutePlain(("PRAGMA synchronous=" + synchronous).c_str());
  // Codes are matched with LIKE; the unique index on them is case-sensitive,
  // so LIKE must be too, or 'AB.%' would also pick the children of 'ab'.
  session->ExecutePlain("PRAGMA case_sensitive_like=ON");
  return session;
}

SqliteSession::SqliteSession(SqliteDatabasePtr db)
    : db_(std::move(db)), cache_(std::make_shared<SqliteStatementCache>(db_.get())) {}

SqliteSession::~SqliteSession() {
  if (sqlite3_get_autocommit(db_.get()) == 0)
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  cache_.reset();  // finalize the statements before the database closes
}

void SqliteSession::ExecutePlain(const char* sql) {
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db_.get(), rc);
}

void SqliteSession::BeginIfPending() {
  if (pending_begin_ != nullptr) ExecutePlain(std::exchange(pending_begin_, nullptr));
}

SqliteSession::Prepared SqliteSession::PrepareLast(std::string_view sql,
                                                   const std::vector<BoundParameter>& params,
                                                   std::int64_t* rows_affected) {
  BeginIfPending();
  std::size_t next_param = 0;
  std::string_view rest = sql;
  while (true) {
    std::string_view tail;
    SqliteStatementPtr statement = cache_->Take(rest, &tail);
    const std::string_view text = rest.substr(0, rest.size() - tail.size());
    rest = tail;
    if (!statement) {  // only blanks or comments
      if (IsBlank(rest)) return {};
      continue;
    }
    try {
      BindParameters(db_.get(), statement.get(), params, next_param);
    } catch (...) {
      cache_->Return(text, std::move(statement));
      throw;
    }
    if (IsBlank(rest)) return Prepared{std::move(statement), std::string(text)};
    // Not the last statement: it must run before the next one is prepared,
    // since the next may use what this one creates.
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    const bool counts = CountsChangedRows(statement.get());
    cache_->Return(text, std::move(statement));
    if (rc != SQLITE_DONE) ThrowSqliteError(db_.get(), rc);
    if (counts) *rows_affected = sqlite3_changes64(db_.get());
  }
}

std::unique_ptr<Cursor> SqliteSession::Query(std::string_view sql,
                                             const std::vector<BoundParameter>& params) {
  std::int64_t ignored = -1;
  Prepared prepared = PrepareLast(sql, params, &ignored);
  if (!prepared.statement) RaiseDatabaseError("42000", kSource, "The statement is empty");
  // A statement without result columns runs now, as on every other engine,
  // not at the first fetch, which a caller expecting no rows never makes.
  const bool finished = sqlite3_column_count(prepared.statement.get()) == 0;
  if (finished) {
    int rc;
    while ((rc = sqlite3_step(prepared.statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      cache_->Return(prepared.text, std::move(prepared.statement));
      ThrowSqliteError(db_.get(), rc);
    }
  }
  return std::make_unique<SqliteCursor>(db_.get(), std::move(prepared.statement),
                                        std::move(prepared.text), cache_, finished);
}

std::int64_t SqliteSession::Execute(std::string_view sql,
                                    const std::vector<BoundParameter>& params) {
  std::int64_t rows_affected = -1;
  Prepared last = PrepareLast(sql, params, &rows_affected);
  if (!last.statement) return rows_affected;
  int rc;
  while ((rc = sqlite3_step(last.statement.get())) == SQLITE_ROW) {
  }
  const bool counts = CountsChangedRows(last.statement.get());
  cache_->Return(last.text, std::move(last.statement));
  if (rc != SQLITE_DONE) ThrowSqliteError(db_.get(), rc);
  if (counts) rows_affected = sqlite3_changes64(db_.get());
  return rows_affected;
}

void SqliteSession::Begin(bool for_writing) {
  // IMMEDIATE takes the write lock at once: a second writer then waits in
  // the busy handler instead of failing when it later tries to upgrade.
  pending_begin_ = for_writing ? "BEGIN IMMEDIATE" : "BEGIN";
}

void SqliteSession::Commit() {
  // Nothing ran: there is nothing to commit.
  if (std::exchange(pending_begin_, nullptr) != nullptr) return;
  ExecutePlain("COMMIT");
}

void SqliteSession::Rollback() {
  pending_begin_ = nullptr;
  if (sqlite3_get_autocommit(db_.get()) == 0) ExecutePlain("ROLLBACK");
}

void SqliteSession::AbandonBatch() noexcept {
  try {
    Rollback();
  } catch (...) {
    // The pool drops a session that is still in a transaction it cannot end.
  }
}

bool SqliteSession::InTransaction() const {
  return pending_begin_ != nullptr || sqlite3_get_autocommit(db_.get()) == 0;
}

namespace {

// An ODBC scalar-function bit and the SQLite expression that uses the
// function; the bit is reported when SQLite can prepare the expression
// (math functions, for one, depend on how the library was built).
struct FunctionProbe {
  std::int32_t bit;
  const char* expression;
};

constexpr FunctionProbe kNumericFunctions[] = {
    {0x1, "abs(1)"},        {0x2, "acos(1)"},         {0x4, "asin(1)"},
    {0x8, "atan(1)"},       {0x10, "atan2(1,1)"},     {0x20, "ceiling(1)"},
    {0x40, "cos(1)"},       {0x100, "exp(1)"},        {0x200, "floor(1)"},
    {0x400, "ln(1)"},       {0x800, "mod(1,1)"},      {0x1000, "sign(1)"},
    {0x2000, "sin(1)"},     {0x4000, "sqrt(1)"},      {0x8000, "tan(1)"},
    {0x10000, "pi()"},      {0x20000, "random()"},    {0x40000, "degrees(1)"},
    {0x80000, "log10(1)"},  {0x100000, "power(1,1)"}, {0x200000, "radians(1)"},
    {0x400000, "round(1)"}, {0x800000, "trunc(1)"},
};
constexpr FunctionProbe kStringFunctions[] = {
    {0x1, "concat('a','b')"},        {0x8, "ltrim('a')"},
    {0x10, "length('a')"},           {0x40, "lower('a')"},
    {0x100, "replace('a','b','c')"}, {0x400, "rtrim('a')"},
    {0x800, "substr('a',1)"},        {0x1000, "upper('a')"},
    {0x2000, "unicode('a')"},        {0x4000, "char(65)"},
    {0x20000, "soundex('a')"},       {0x400000, "octet_length('a')"},
};
constexpr FunctionProbe kSystemFunctions[] = {{0x4, "ifnull(1,1)"}};
constexpr FunctionProbe kDateTimeFunctions[] = {
    {0x20000, "CURRENT_DATE"},
    {0x40000, "CURRENT_TIME"},
    {0x80000, "CURRENT_TIMESTAMP"},
};

template <std::size_t N>
std::int32_t SupportedMask(sqlite3* db, const FunctionProbe (&probes)[N]) {
  std::int32_t mask = 0;
  for (const FunctionProbe& probe : probes) {
    const std::string sql = std::string("SELECT ") + probe.expression;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) == SQLITE_OK) mask |= probe.bit;
    sqlite3_finalize(raw);
  }
  return mask;
}

}  // namespace

std::map<std::string, Variant> SqliteSession::Properties() {
  return {
      {"DBMS Name", Variant("SQLite")},
      {"DBMS Version", Variant(sqlite3_libversion())},
      // One statement gives at most one result.
      {"Multiple Results", Variant(std::int32_t{0})},
      {"Like Escape Clause", Variant("Y")},
      // Declarative integrity holds, but foreign keys are off by default.
      {"Integrity Enhancement Facility", Variant(false)},
      {"Numeric Functions", Variant(SupportedMask(db_.get(), kNumericFunctions))},
      {"String Functions", Variant(SupportedMask(db_.get(), kStringFunctions))},
      {"System Functions", Variant(SupportedMask(db_.get(), kSystemFunctions))},
      {"Time/Date Functions", Variant(SupportedMask(db_.get(), kDateTimeFunctions))},
  };
}

}  // namespace fa
