#include "PostgresFloor.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <stdexcept>

namespace fa::bench {

namespace {

// Every column of row `row`, in the order of RowView.
RowView Read(const PGresult* rows, int row) {
  // Columns are read by position, so kSelectColumns must keep this order. PgText returns views
  // into the result, which has to outlive their use.
  return {PgInt(rows, row, 0), PgText(rows, row, 1), PgText(rows, row, 2), PgInt(rows, row, 3),
          PgInt(rows, row, 4), PgInt(rows, row, 5),  PgInt(rows, row, 6),  PgText(rows, row, 7)};
}

void ReadOne(const PgResult& result) {
  if (PQntuples(result.get()) != 1) throw std::runtime_error("postgresql: row not found");
  benchmark::DoNotOptimize(Read(result.get(), 0));
}

}  // namespace

class PostgresFloor::Transaction {
 public:
  explicit Transaction(PostgresFloor& floor)
      : floor_(floor), rollback_(floor.connection_.get(), floor.round_trips_) {
    floor_.Exec("BEGIN");
  }
  void Commit() {
    floor_.Exec("COMMIT");
    // Dismissed after COMMIT has succeeded: if that throws, the guard still sends ROLLBACK.
    rollback_.Dismiss();
  }

 private:
  PostgresFloor& floor_;
  PgRollbackGuard rollback_;
};

PostgresFloor::PostgresFloor(const std::string& conninfo) : connection_(PgConnect(conninfo)) {
  // The server parses a statement when it is prepared, so the table must exist by now.
  Prepare();
}

void PostgresFloor::Fill(const StatusTree& tree) {
  PGconn* connection = connection_.get();
  PgExec(connection, "BEGIN");
  PgCheck(connection, PQexec(connection,
                             "COPY t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, "
                             "FWhetherDepr, FShortNumber) FROM STDIN"));
  std::string chunk;
  for (const TreeRow& row : tree.Rows()) {
    chunk += std::to_string(row.id) + '\t' + row.number + '\t' + row.name + '\t' +
             std::to_string(row.level) + '\t' + std::to_string(row.parent) + '\t' +
             std::to_string(row.detail) + '\t' + std::to_string(row.whether_depr) + '\t' +
             row.short_number + '\n';
  }
  if (PQputCopyData(connection, chunk.data(), static_cast<int>(chunk.size())) != 1 ||
      PQputCopyEnd(connection, nullptr) != 1) {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection));
  }
  // The outcome of the COPY arrives here: a row the server refuses, such as a duplicate key, shows
  // up in this result rather than in the sending calls.
  PgCheck(connection, PQgetResult(connection));
  // COPY with given ids leaves the id sequence where it was. With 500 as the highest id, this
  // makes the next insert take 501 instead of colliding with a copied row.
  PgExec(connection,
         "SELECT setval(pg_get_serial_sequence('t_fastatus', 'fid'), "
         "(SELECT max(FID) FROM t_FAStatus))");
  PgExec(connection, "COMMIT");
  // VACUUM is refused inside a transaction block, so it follows the COMMIT.
  PgExec(connection, "VACUUM ANALYZE t_FAStatus");
}

void PostgresFloor::ReadById(std::int32_t id) {
  const std::string key = std::to_string(id);
  ReadOne(Execute("by_id", {key.c_str()}));
}

void PostgresFloor::ReadByNumber(const std::string& number) {
  ReadOne(Execute("by_number", {number.c_str()}));
}

std::int64_t PostgresFloor::ReadAll() {
  const PgResult rows = Execute("all", {});
  const int count = PQntuples(rows.get());
  for (int row = 0; row < count; ++row) benchmark::DoNotOptimize(Read(rows.get(), row));
  return count;
}

std::string PostgresFloor::Snapshot() {
  const PgResult rows = Execute("all", {});
  std::string lines;
  for (int row = 0; row < PQntuples(rows.get()); ++row)
    lines += SnapshotLine(Read(rows.get(), row));
  return lines;
}

void PostgresFloor::Settle() { PgExec(connection_.get(), "VACUUM t_FAStatus"); }

std::int32_t PostgresFloor::CreateLeaf(const NewStatus& status) {
  const std::string depreciates = std::to_string(status.depreciates);
  const std::string short_number = LastSegmentOf(status.number);
  const std::string parent = ParentNumberOf(status.number);
  Transaction transaction(*this);
  const PgResult inserted =
      Execute("insert", {status.number.c_str(), status.name.c_str(), depreciates.c_str(),
                         short_number.c_str(), parent.c_str()});
  // The insert selects from the parent's row, so a missing parent yields no row rather than an SQL
  // error.
  if (PQntuples(inserted.get()) != 1) throw std::runtime_error("postgresql: no parent row");
  Execute("flag_parent", {parent.c_str()});
  transaction.Commit();
  return PgInt(inserted.get(), 0, 0);
}

void PostgresFloor::DeleteLeaf(std::int32_t id) {
  const std::string key = std::to_string(id);
  Transaction transaction(*this);
  const PgResult deleted = Execute("delete", {key.c_str()});
  if (PQntuples(deleted.get()) != 1) throw std::runtime_error("postgresql: no such row");
  const std::int32_t parent_id = PgInt(deleted.get(), 0, 0);
  // 0 marks a top-level row, which has no parent whose leaf flag could change.
  if (parent_id != 0) {
    const std::string parent_key = std::to_string(parent_id);
    Execute("reflag_parent", {parent_key.c_str()});
  }
  transaction.Commit();
}

void PostgresFloor::Rename(const TreeRow& row, const std::string& name) {
  const std::string key = std::to_string(row.id);
  Execute("rename", {name.c_str(), key.c_str()});
}

void PostgresFloor::Move(const TreeRow& /*node*/, const std::string& from, const std::string& to) {
  // SQL's substr counts from 1. Moving 01.02 to 03.01 gives start 6, so 01.02.0003 keeps .0003 and
  // becomes 03.01.0003, while the node itself keeps nothing and becomes 03.01.
  const std::string start = std::to_string(from.size() + 1);
  const std::string level_change = std::to_string(Depth(to) - Depth(from));
  // For 01.02 the range runs from "01.02." up to but not including "01.02/", which takes in
  // 01.02.0003 and leaves out 01.020.
  const std::string low = from + ".";
  const std::string high = from + "/";
  const std::string short_number = LastSegmentOf(to);
  Transaction transaction(*this);
  Execute("move", {to.c_str(), start.c_str(), level_change.c_str(), from.c_str(), low.c_str(),
                   high.c_str(), short_number.c_str()});
  // The order matters: repair_leaf decides from the parent ids, so both repairs of those ids come
  // first.
  for (const char* repair : {"repair_top", "repair_parent", "repair_leaf"}) {
    Execute(repair, {});
  }
  transaction.Commit();
}

void PostgresFloor::Prepare() {
  const std::string select = kSelectColumns;
  Define("by_id", select + "WHERE FID = $1");
  Define("by_number", select + "WHERE FNumber = $1");
  Define("all", select + "WHERE FID <> 0 ORDER BY FNumber");
  // The parent's level and id come from its row, found by its code.
  Define("insert",
         "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
         "FShortNumber) SELECT $1::varchar, $2::varchar, FLevel + 1, FID, 1, $3::integer, "
         "$4::varchar FROM t_FAStatus WHERE FNumber = $5 RETURNING FID");
  Define("flag_parent", "UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = $1 AND FDetail <> 0");
  Define("delete", "DELETE FROM t_FAStatus WHERE FID = $1 RETURNING FParentID");
  Define("reflag_parent",
         "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = $1 AND FDetail <> 1 "
         "AND NOT EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = $1)");
  Define("rename", "UPDATE t_FAStatus SET FName = $1 WHERE FID = $2");
  // The node and its descendants in one statement; the range on the code
  // ('/' follows '.') is served by the unique index, where LIKE is not
  // outside the C collation. The range needs a collation that orders codes
  // by their characters' values, as C and C.UTF-8 (which
  // scripts/with-postgres.sh sets up) do; --verify would catch another.
  Define("move", std::string(kManyRowsMark) +
                     "UPDATE t_FAStatus SET FNumber = $1::varchar || substr(FNumber, $2), "
                     "FLevel = FLevel + $3, "
                     "FShortNumber = CASE WHEN FNumber = $4 THEN $7::varchar ELSE FShortNumber "
                     "END WHERE (FNumber = $4 OR (FNumber >= $5 AND FNumber < $6)) AND " +
                     kManyRowsMarked);
  // Parent ids from the codes, then leaf flags: a flag is wrong exactly
  // when "is a leaf" equals "has children", which one hashed pass over the
  // parent ids decides for every row (a correlated EXISTS probes the index
  // once a row, several times slower).
  for (const auto& [name, text] : kPostgresTreeRepairs) Define(name, text);
}

void PostgresFloor::Define(const char* name, const std::string& sql) {
  // With no parameter types given, the server infers them from the SQL, hence the casts where a
  // parameter stands alone in a select list.
  PgCheck(connection_.get(), PQprepare(connection_.get(), name, sql.c_str(), 0, nullptr));
}

void PostgresFloor::Exec(const char* sql) {
  ++round_trips_;
  PgExec(connection_.get(), sql);
}

// Null lengths and formats mean that parameters go as zero-terminated text; results come back
// binary, as PgInt expects. The pointers must stay valid until the call returns, so callers keep
// converted values in named strings.
PgResult PostgresFloor::Execute(const char* name, const std::vector<const char*>& parameters) {
  constexpr int kBinary = 1;
  ++round_trips_;
  return PgCheck(connection_.get(),
                 PQexecPrepared(connection_.get(), name, static_cast<int>(parameters.size()),
                                parameters.data(), nullptr, nullptr, kBinary));
}

}  // namespace fa::bench
