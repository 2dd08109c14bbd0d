// RAII for the libpq handles of the floors, which talk to the server
// through the client library directly, and the checks and readers they
// share.
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace fa::bench {

// What a move leaves to be mended table-wide, as the floors mend it, each
// under the name it is prepared as: the parent ids of top-level rows, the
// other parent ids, the leaf flags.
struct PgNamedStatement {
  const char* name;
  const char* text;
};
inline constexpr PgNamedStatement kPostgresTreeRepairs[] = {
    {"repair_top",
     "UPDATE t_FAStatus SET FParentID = 0 "
     "WHERE FID <> 0 AND strpos(FNumber, '.') = 0 AND FParentID <> 0"},
    {"repair_parent",
     "UPDATE t_FAStatus AS c SET FParentID = p.FID FROM t_FAStatus AS p "
     "WHERE c.FID <> 0 AND strpos(c.FNumber, '.') > 0 "
     "AND p.FNumber = left(c.FNumber, length(c.FNumber) - strpos(reverse(c.FNumber), '.')) "
     "AND c.FParentID <> p.FID"},
    {"repair_leaf",
     "UPDATE t_FAStatus SET FDetail = 1 - FDetail WHERE FID <> 0 "
     "AND (FDetail = 1) = (FID IN (SELECT FParentID FROM t_FAStatus))"},
};

// The history triggers write a statement's entries row by row unless the
// transaction's fastatus.change_rows is 'many', as the component sets it
// around a code change's descendants. A floor's move marks itself the same
// way, within its own statement: the mark is set (an InitPlan, run before
// any row is changed) by the WITH that opens it and read by the condition
// that closes it.
inline constexpr const char* kManyRowsMark =
    "WITH mark AS (SELECT set_config('fastatus.change_rows', 'many', true) AS rows) ";
inline constexpr const char* kManyRowsMarked = "(SELECT rows FROM mark) = 'many'";

struct PgFinisher {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PgClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnection = std::unique_ptr<PGconn, PgFinisher>;
using PgResult = std::unique_ptr<PGresult, PgClearer>;

// Connects, raising the server's message on failure.
PgConnection PgConnect(const std::string& conninfo);

// Whether the result is a success: a command done, rows, or COPY ready.
bool PgSucceeded(const PGresult* result);

// Takes the result, raising the server's message unless it is a success.
PgResult PgCheck(PGconn* connection, PGresult* raw);

void PgExec(PGconn* connection, const std::string& sql);

// Rolls back the connection's transaction when the scope ends, counting the
// exchange in `round_trips`, unless the transaction ended otherwise
// (Dismiss): a floor that fails half-way leaves nothing in the table.
class PgRollbackGuard {
 public:
  PgRollbackGuard(PGconn* connection, std::uint64_t& round_trips)
      : connection_(connection), round_trips_(round_trips) {}
  ~PgRollbackGuard();
  PgRollbackGuard(const PgRollbackGuard&) = delete;
  PgRollbackGuard& operator=(const PgRollbackGuard&) = delete;
  void Dismiss() { dismissed_ = true; }

 private:
  PGconn* connection_;
  std::uint64_t& round_trips_;
  bool dismissed_ = false;
};

// The readers of a value of a row, kept inline: the floors call them for
// every value they read.

// A binary int4, null as 0.
inline std::int32_t PgInt(const PGresult* rows, int row, int column) {
  if (PQgetisnull(rows, row, column) != 0) return 0;
  std::uint32_t network = 0;
  std::memcpy(&network, PQgetvalue(rows, row, column), sizeof network);
  return static_cast<std::int32_t>(ntohl(network));
}

// A binary bool.
inline bool PgBool(const PGresult* rows, int row, int column) {
  return PQgetisnull(rows, row, column) == 0 && *PQgetvalue(rows, row, column) != 0;
}

inline std::string_view PgText(const PGresult* rows, int row, int column) {
  return {PQgetvalue(rows, row, column), static_cast<std::size_t>(PQgetlength(rows, row, column))};
}

}  // namespace fa::bench
