// Benchmarks of the usage-status component against two floors, both
// written straight against the engine's client library with prepared
// statements:
// - the bare floor ("floor"): the least work for the same effect on
//   t_FAStatus, without the checks, the access check or the log;
// - the same-work floor ("same_work", SameWorkSqlite / SameWorkPostgres):
//   what the component is required to do per call and nothing else, done as
//   well as it can be, on PostgreSQL in as few round trips as possible.
//
// Every benchmark is named Operation/engine/rows:N/subtree:S/side, side being
// "component", "floor" or "same_work"; every side of an operation runs the
// same loop over the same rows through the StatusOperations interface, so
// they differ only in what they call. On PostgreSQL each reports its round
// trips per timed call as the counter "round_trips". Each (engine, rows) pair
// gets one database, built on first use and shared by every benchmark on it;
// each benchmark leaves the table as it found it, so repetitions and
// interleaved runs see one state, and each run starts from settled storage
// and an empty operation log (see BenchDatabase::Settle).
//
// PostgreSQL runs when FASTATUS_PG_HOST/PORT/USER/PASSWORD name a server
// (scripts/with-postgres.sh sets them) and the component can connect to it.
// `fastatus_bench --verify` measures nothing but checks that every side
// leaves the same table behind, that the same-work floor writes the
// component's log entries and refuses what it refuses; bench/compare runs
// and reduces the benchmarks.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "PostgresClient.h"
#include "SameWorkPostgres.h"
#include "SameWorkSqlite.h"
#include "ScratchPostgresDatabase.h"
#include "SqliteClient.h"
#include "StatusSides.h"
#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "ado/SessionPool.h"
#include "components/DefaultComponents.h"
#include "components/SiblingSupport.h"
#include "data/SchemaInstaller.h"
#include "interfaces/PropertyDictionary.h"
#include "providers/PostgresRoundTrips.h"
#include "runtime/TransactionScope.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/ChangePreview.h"

namespace fa::bench {

namespace {

constexpr std::int32_t kTableSizes[] = {1'000, 10'000, 100'000};
// Subtree sizes of the move besides 1% of the table.
constexpr std::int32_t kFixedSubtreeSizes[] = {1'000};
// Subtree sizes of the previewed move.
constexpr std::int32_t kPreviewSubtreeSizes[] = {1'000, 10'000};
constexpr std::size_t kReadKeyCount = 1'024;

enum class Engine { kSqlite, kPostgres };

const char* EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "sqlite" : "postgresql";
}

// ---------------------------------------------------------------------------
// The tree of statuses

// A code change that carries a subtree under another parent, one level deeper.
struct SubtreeMove {
  const TreeRow* node = nullptr;
  std::string new_number;
};

// A realistic code tree of exactly the requested size, in the order parents
// before children, ids from 1. Ten top codes share the rows evenly; each
// splits into ten codes, each of those into groups of leaves and a leaf of
// its own (see ChildSizes): three to four levels, most rows at the bottom.
// For a table whose size is a multiple of 100, each top code holds exactly
// 10% of it and the first nine level-2 codes under each exactly 1%.
class StatusTree {
 public:
  explicit StatusTree(std::int32_t rows) {
    rows_.reserve(static_cast<std::size_t>(rows));
    AddChildren("", 0, 0, rows);
  }

  [[nodiscard]] const std::vector<TreeRow>& Rows() const { return rows_; }

  // Rows to read, spread over the table in a fixed pseudo-random order.
  [[nodiscard]] std::vector<const TreeRow*> ReadKeys() const {
    std::mt19937 random(20240229);
    std::uniform_int_distribution<std::size_t> pick(0, rows_.size() - 1);
    std::vector<const TreeRow*> keys;
    for (std::size_t i = 0; i < kReadKeyCount; ++i) keys.push_back(&rows_[pick(random)]);
    return keys;
  }

  // A new leaf under the first level-3 code with children in the second half
  // of the table: a code added to an existing group.
  [[nodiscard]] NewStatus NewLeaf() const {
    const TreeRow& parent =
        FirstFromMiddle([](const TreeRow& row) { return row.level == 3 && row.children > 0; });
    const std::string number = NextChildNumber(parent);
    return {number, "新增 " + number, 1};
  }

  // The first leaf in the second half of the table.
  [[nodiscard]] const TreeRow& RenameTarget() const {
    return FirstFromMiddle([](const TreeRow& row) { return row.children == 0; });
  }

  // The first code at level 1 or 2 whose subtree holds exactly `size` rows,
  // moved under the first code of its own level in another top code.
  [[nodiscard]] std::optional<SubtreeMove> MoveOfSize(std::int32_t size) const {
    const auto node = std::find_if(rows_.begin(), rows_.end(), [size](const TreeRow& row) {
      return row.level <= 2 && row.subtree_rows == size;
    });
    if (node == rows_.end()) return std::nullopt;
    const std::string top = node->number.substr(0, node->number.find('.'));
    const auto parent = std::find_if(rows_.begin(), rows_.end(), [&](const TreeRow& row) {
      return row.level == node->level && row.number.rfind(top, 0) != 0;
    });
    if (parent == rows_.end()) return std::nullopt;
    return SubtreeMove{&*node, NextChildNumber(*parent)};
  }

 private:
  // Adds `rows` rows beneath the row at `parent_index` (or at the top when
  // `level` is 0).
  void AddChildren(const std::string& parent_number, std::size_t parent_index, std::int32_t level,
                   std::int32_t rows) {
    if (rows == 0) return;
    const std::vector<std::int32_t> sizes = ChildSizes(level, rows);
    const auto count = static_cast<std::int32_t>(sizes.size());
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    const std::int32_t parent_id = level == 0 ? 0 : rows_[parent_index].id;
    if (level > 0) rows_[parent_index].children = count;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::string segment = ZeroPadded(i + 1, width);
      const std::string number = parent_number.empty() ? segment : parent_number + "." + segment;
      const std::size_t index = rows_.size();
      const auto id = static_cast<std::int32_t>(index + 1);
      rows_.push_back(
          {id, number, "状态 " + number, level + 1, parent_id, id % 4 == 0 ? 0 : 1, sizes[i], 0});
      AddChildren(number, index, level + 1, sizes[i] - 1);
    }
  }

  // The subtree sizes of the children of a code at `level` (0: the top)
  // with `rows` rows beneath it. A level-2 code has about the square root
  // of its size of groups of leaves, and one child that is a leaf itself,
  // so that branches end at level 3 as well as at level 4.
  static std::vector<std::int32_t> ChildSizes(std::int32_t level, std::int32_t rows) {
    if (level < 2) return EvenSplit(rows, std::min(rows, 10));
    if (level > 2 || rows < 3) return std::vector<std::int32_t>(static_cast<std::size_t>(rows), 1);
    std::vector<std::int32_t> sizes =
        EvenSplit(rows - 1, static_cast<std::int32_t>(std::sqrt(rows - 1)));
    sizes.push_back(1);
    return sizes;
  }

  // `rows` split into `count` sizes that differ by one at most, larger first.
  static std::vector<std::int32_t> EvenSplit(std::int32_t rows, std::int32_t count) {
    std::vector<std::int32_t> sizes;
    for (std::int32_t i = 0; i < count; ++i)
      sizes.push_back(rows / count + (i < rows % count ? 1 : 0));
    return sizes;
  }

  template <typename Predicate>
  const TreeRow& FirstFromMiddle(Predicate predicate) const {
    const auto middle = rows_.begin() + static_cast<std::ptrdiff_t>(rows_.size() / 2);
    auto found = std::find_if(middle, rows_.end(), predicate);
    if (found == rows_.end()) found = std::find_if(rows_.begin(), rows_.end(), predicate);
    if (found == rows_.end()) throw std::logic_error("the tree has no row of the kind sought");
    return *found;
  }

  static std::string NextChildNumber(const TreeRow& parent) {
    const std::int32_t next = parent.children + 1;
    return parent.number + "." +
           ZeroPadded(next, std::max<std::size_t>(2, std::to_string(next).size()));
  }

  std::vector<TreeRow> rows_;
};

// ---------------------------------------------------------------------------
// What both sides do

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The same operations straight on the engine's client, which can also show
// the whole table.
class FloorOperations : public StatusOperations {
 public:
  // Every column but FID of every row, in code order, one line per row:
  // what two runs that had the same effect agree on (a created row's id
  // depends on how many were created before).
  virtual std::string Snapshot() = 0;
  // Puts the storage in a like state before each run, untimed: the row
  // versions that earlier runs left behind would otherwise slow whichever
  // benchmark the random interleaving happened to run next.
  virtual void Settle() = 0;
};

// The component, called as a host calls it: one object per call, the
// caller's descriptor and a property dictionary.
class ComponentOperations : public StatusOperations {
 public:
  // `remote`: the database is a server, reached through the native
  // PostgreSQL provider, which counts its round trips.
  ComponentOperations(std::string descriptor, bool remote)
      : descriptor_(std::move(descriptor)), remote_(remote) {}

  // The provider's count is the process's; only the component's calls
  // reach the server through it.
  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override {
    if (!remote_) return std::nullopt;
    return PostgresRoundTrips::Count();
  }

  void ReadById(std::int32_t id) override {
    benchmark::DoNotOptimize(StatusInfo().GetDetail(descriptor_, id));
  }

  void ReadByNumber(const std::string& number) override {
    benchmark::DoNotOptimize(StatusInfo().GetDetailByNumber(descriptor_, number));
  }

  std::int64_t ReadAll() override {
    constexpr std::int32_t kAllColumns = 2;
    constexpr std::int32_t kClientCursor = 3;
    const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kClientCursor);
    std::int64_t count = 0;
    for (; !rows->Eof(); rows->MoveNext(), ++count) {
      for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
    }
    return count;
  }

  // Reads every row through a server-side cursor and returns the most heap
  // the process held beyond what it held before the call, sampled every
  // 256 rows: flat in the table size when rows are streamed.
  std::size_t PeakHeapOfServerSideList(std::int64_t* count) {
    constexpr std::int32_t kAllColumns = 2;
    constexpr std::int32_t kServerCursor = 2;
    const std::size_t before = HeapInUse();
    std::size_t peak = 0;
    const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kServerCursor);
    for (*count = 0; !rows->Eof(); rows->MoveNext(), ++*count) {
      for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
      if (*count % 256 == 0) peak = std::max(peak, HeapInUse() - std::min(HeapInUse(), before));
    }
    return peak;
  }

  std::int32_t CreateLeaf(const NewStatus& status) override {
    return StatusUpdate().Create(descriptor_,
                                 *Properties(status.number, status.name, status.depreciates));
  }

  void DeleteLeaf(std::int32_t id) override { StatusUpdate().Delete(descriptor_, id); }

  void Rename(const TreeRow& row, const std::string& name) override {
    StatusUpdate().Update(descriptor_, row.id, *Properties(row.number, name, row.depreciates));
  }

  // The component finds the current code itself.
  void Move(const TreeRow& node, const std::string& /*from*/, const std::string& to) override {
    StatusUpdate().Update(descriptor_, node.id, *Properties(to, node.name, node.depreciates));
  }

  // What the move would change, with nothing written.
  std::size_t PreviewMove(const TreeRow& node, const std::string& to) {
    return ChangePreview::Update(descriptor_, node.id, *Properties(to, node.name, node.depreciates))
        .size();
  }

 private:
  static std::shared_ptr<PropertyDictionary> Properties(const std::string& number,
                                                        const std::string& name,
                                                        std::int32_t depreciates) {
    auto properties = PropertyDictionary::Create();
    properties->SetValue("FNumber", Variant(number));
    properties->SetValue("FName", Variant(name));
    properties->SetValue("FWhetherDepr", Variant(depreciates));
    return properties;
  }

  std::string descriptor_;
  bool remote_;
};

// ---------------------------------------------------------------------------
// The SQLite floor

class SqliteFloor : public FloorOperations {
 public:
  explicit SqliteFloor(const std::string& file) : db_(SqliteOpenAsTheComponent(file)) { Prepare(); }

  // Loads the tree in one transaction, then gathers planner statistics.
  void Fill(const StatusTree& tree) {
    const SqliteStatement insert = Compile(
        "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
        "FShortNumber) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    Exec("BEGIN IMMEDIATE");
    for (const TreeRow& row : tree.Rows()) {
      const std::string short_number = LastSegmentOf(row.number);
      Bind(insert, 1, row.id);
      Bind(insert, 2, row.number);
      Bind(insert, 3, row.name);
      Bind(insert, 4, row.level);
      Bind(insert, 5, row.parent_id);
      Bind(insert, 6, row.children == 0 ? 1 : 0);
      Bind(insert, 7, row.depreciates);
      Bind(insert, 8, short_number);
      Run(insert);
    }
    Exec("COMMIT");
    Exec("ANALYZE");
  }

  void ReadById(std::int32_t id) override {
    Bind(by_id_, 1, id);
    ReadOne(by_id_);
  }

  void ReadByNumber(const std::string& number) override {
    Bind(by_number_, 1, number);
    ReadOne(by_number_);
  }

  std::int64_t ReadAll() override {
    return EachRow([](const RowView& row) { benchmark::DoNotOptimize(row); });
  }

  std::string Snapshot() override {
    std::string lines;
    EachRow([&lines](const RowView& row) { lines += SnapshotLine(row); });
    return lines;
  }

  // Moves the write-ahead log back into the database file.
  void Settle() override { Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

  std::int32_t CreateLeaf(const NewStatus& status) override {
    const std::string parent = ParentNumberOf(status.number);
    const std::string short_number = LastSegmentOf(status.number);
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    Bind(insert_, 1, status.number);
    Bind(insert_, 2, status.name);
    Bind(insert_, 3, status.depreciates);
    Bind(insert_, 4, short_number);
    Bind(insert_, 5, parent);
    Run(insert_);
    if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("sqlite: no parent row");
    const auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_.get()));
    Bind(flag_parent_, 1, parent);
    Run(flag_parent_);
    transaction.Commit();
    return id;
  }

  void DeleteLeaf(std::int32_t id) override {
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    std::int32_t parent_id = 0;
    {
      Bind(delete_, 1, id);
      const SqliteReset reset(delete_.get());
      const int rc = sqlite3_step(delete_.get());
      Check(rc, SQLITE_ROW);
      parent_id = sqlite3_column_int(delete_.get(), 0);
      Check(sqlite3_step(delete_.get()), SQLITE_DONE);
    }
    if (parent_id != 0) {
      Bind(reflag_parent_, 1, parent_id);
      Run(reflag_parent_);
    }
    transaction.Commit();
  }

  void Rename(const TreeRow& row, const std::string& name) override {
    Bind(rename_, 1, name);
    Bind(rename_, 2, row.id);
    Run(rename_);
  }

  void Move(const TreeRow& /*node*/, const std::string& from, const std::string& to) override {
    const std::string low = from + ".";
    const std::string high = from + "/";
    const std::string short_number = LastSegmentOf(to);
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    Bind(move_, 1, to);
    Bind(move_, 2, static_cast<std::int32_t>(from.size()) + 1);
    Bind(move_, 3, Depth(to) - Depth(from));
    Bind(move_, 4, from);
    Bind(move_, 5, low);
    Bind(move_, 6, high);
    Bind(move_, 7, short_number);
    Run(move_);
    for (const SqliteStatement& repair : repairs_) Run(repair);
    transaction.Commit();
  }

 private:
  void Prepare() {
    const std::string select = kSelectColumns;
    by_id_ = Compile(select + "WHERE FID = ?1");
    by_number_ = Compile(select + "WHERE FNumber = ?1");
    all_ = Compile(select + "WHERE FID <> 0 ORDER BY FNumber");
    begin_ = Compile("BEGIN IMMEDIATE");
    commit_ = Compile("COMMIT");
    // The parent's level and id come from its row, found by its code.
    insert_ = Compile(
        "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
        "FShortNumber) SELECT ?1, ?2, FLevel + 1, FID, 1, ?3, ?4 FROM t_FAStatus WHERE FNumber = "
        "?5");
    flag_parent_ = Compile("UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = ?1 AND FDetail <> 0");
    delete_ = Compile("DELETE FROM t_FAStatus WHERE FID = ?1 RETURNING FParentID");
    reflag_parent_ = Compile(
        "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = ?1 AND FDetail <> 1 "
        "AND NOT EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = ?1)");
    rename_ = Compile("UPDATE t_FAStatus SET FName = ?1 WHERE FID = ?2");
    // The node and its descendants in one statement; the range on the code
    // ('/' follows '.') is served by the unique index, where LIKE is not.
    // The node takes its new code's last segment as its short code.
    move_ = Compile(
        "UPDATE t_FAStatus SET FNumber = ?1 || substr(FNumber, ?2), FLevel = FLevel + ?3, "
        "FShortNumber = CASE WHEN FNumber = ?4 THEN ?7 ELSE FShortNumber END "
        "WHERE FNumber = ?4 OR (FNumber >= ?5 AND FNumber < ?6)");
    // Parent ids from the codes (the parent's code is what rtrim leaves of
    // a code stripped of every character but ".", less that "."), then
    // leaf flags: a flag is wrong exactly when it equals "has children",
    // which one pass over the parent ids decides for every row.
    for (const char* repair : kSqliteTreeRepairs) repairs_.push_back(Compile(repair));
  }

  // Reads every status in code order; returns how many there were.
  template <typename Visit>
  std::int64_t EachRow(Visit visit) {
    const SqliteReset reset(all_.get());
    std::int64_t count = 0;
    int rc;
    while ((rc = sqlite3_step(all_.get())) == SQLITE_ROW) {
      visit(SqliteRowView(all_.get()));
      ++count;
    }
    Check(rc, SQLITE_DONE);
    return count;
  }

  SqliteStatement Compile(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    Check(sqlite3_prepare_v3(db_.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr));
    return SqliteStatement(raw);
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr)); }

  void Run(const SqliteStatement& statement) {
    const SqliteReset reset(statement.get());
    Check(sqlite3_step(statement.get()), SQLITE_DONE);
  }

  void ReadOne(const SqliteStatement& statement) {
    const SqliteReset reset(statement.get());
    Check(sqlite3_step(statement.get()), SQLITE_ROW);
    benchmark::DoNotOptimize(SqliteRowView(statement.get()));
  }

  void Bind(const SqliteStatement& statement, int index, std::int32_t value) {
    Check(sqlite3_bind_int(statement.get(), index, value));
  }

  // Binds without a copy: the text must outlive the statement's next step,
  // which a temporary would not.
  void Bind(const SqliteStatement& statement, int index, const std::string& value) {
    Check(sqlite3_bind_text(statement.get(), index, value.data(), static_cast<int>(value.size()),
                            SQLITE_STATIC));
  }
  void Bind(const SqliteStatement& statement, int index, std::string&& value) = delete;

  void Check(int rc, int expected = SQLITE_OK) const {
    if (rc != expected)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_.get()));
  }

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  SqliteStatement by_id_, by_number_, all_, begin_, commit_, insert_, flag_parent_, delete_,
      reflag_parent_, rename_, move_;
  std::vector<SqliteStatement> repairs_;
};

// ---------------------------------------------------------------------------
// The PostgreSQL floor

class PostgresFloor : public FloorOperations {
 public:
  explicit PostgresFloor(const std::string& conninfo) : connection_(PgConnect(conninfo)) {
    Prepare();
  }

  // Loads the tree with COPY in one transaction, moves the identity past
  // the ids given, then gathers planner statistics.
  void Fill(const StatusTree& tree) {
    PGconn* connection = connection_.get();
    PgExec(connection, "BEGIN");
    PgCheck(connection, PQexec(connection,
                               "COPY t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, "
                               "FWhetherDepr, FShortNumber) FROM STDIN"));
    std::string chunk;
    for (const TreeRow& row : tree.Rows()) {
      chunk += std::to_string(row.id) + '\t' + row.number + '\t' + row.name + '\t' +
               std::to_string(row.level) + '\t' + std::to_string(row.parent_id) + '\t' +
               (row.children == 0 ? "1" : "0") + '\t' + std::to_string(row.depreciates) + '\t' +
               LastSegmentOf(row.number) + '\n';
    }
    if (PQputCopyData(connection, chunk.data(), static_cast<int>(chunk.size())) != 1 ||
        PQputCopyEnd(connection, nullptr) != 1) {
      throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection));
    }
    PgCheck(connection, PQgetResult(connection));
    PgExec(connection,
           "SELECT setval(pg_get_serial_sequence('t_fastatus', 'fid'), "
           "(SELECT max(FID) FROM t_FAStatus))");
    PgExec(connection, "COMMIT");
    PgExec(connection, "VACUUM ANALYZE t_FAStatus");
  }

  void ReadById(std::int32_t id) override {
    const std::string key = std::to_string(id);
    ReadOne(Execute("by_id", {key.c_str()}));
  }

  void ReadByNumber(const std::string& number) override {
    ReadOne(Execute("by_number", {number.c_str()}));
  }

  std::int64_t ReadAll() override {
    const PgResult rows = Execute("all", {});
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) benchmark::DoNotOptimize(Read(rows.get(), row));
    return count;
  }

  std::string Snapshot() override {
    const PgResult rows = Execute("all", {});
    std::string lines;
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      lines += SnapshotLine(Read(rows.get(), row));
    return lines;
  }

  // Frees dead row versions, which the component's scans would otherwise
  // read through.
  void Settle() override { PgExec(connection_.get(), "VACUUM t_FAStatus"); }

  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override { return round_trips_; }

  std::int32_t CreateLeaf(const NewStatus& status) override {
    const std::string depreciates = std::to_string(status.depreciates);
    const std::string short_number = LastSegmentOf(status.number);
    const std::string parent = ParentNumberOf(status.number);
    Transaction transaction(*this);
    const PgResult inserted =
        Execute("insert", {status.number.c_str(), status.name.c_str(), depreciates.c_str(),
                           short_number.c_str(), parent.c_str()});
    if (PQntuples(inserted.get()) != 1) throw std::runtime_error("postgresql: no parent row");
    Execute("flag_parent", {parent.c_str()});
    transaction.Commit();
    return Int(inserted.get(), 0, 0);
  }

  void DeleteLeaf(std::int32_t id) override {
    const std::string key = std::to_string(id);
    Transaction transaction(*this);
    const PgResult deleted = Execute("delete", {key.c_str()});
    if (PQntuples(deleted.get()) != 1) throw std::runtime_error("postgresql: no such row");
    const std::int32_t parent_id = Int(deleted.get(), 0, 0);
    if (parent_id != 0) {
      const std::string parent_key = std::to_string(parent_id);
      Execute("reflag_parent", {parent_key.c_str()});
    }
    transaction.Commit();
  }

  void Rename(const TreeRow& row, const std::string& name) override {
    const std::string key = std::to_string(row.id);
    Execute("rename", {name.c_str(), key.c_str()});
  }

  void Move(const TreeRow& /*node*/, const std::string& from, const std::string& to) override {
    const std::string start = std::to_string(from.size() + 1);
    const std::string level_change = std::to_string(Depth(to) - Depth(from));
    const std::string low = from + ".";
    const std::string high = from + "/";
    const std::string short_number = LastSegmentOf(to);
    Transaction transaction(*this);
    Execute("move", {to.c_str(), start.c_str(), level_change.c_str(), from.c_str(), low.c_str(),
                     high.c_str(), short_number.c_str()});
    for (const char* repair : {"repair_top", "repair_parent", "repair_leaf"}) {
      Execute(repair, {});
    }
    transaction.Commit();
  }

 private:
  // BEGIN now, ROLLBACK unless committed.
  class Transaction {
   public:
    explicit Transaction(PostgresFloor& floor) : floor_(floor) { floor_.Exec("BEGIN"); }
    ~Transaction() {
      if (committed_) return;
      ++floor_.round_trips_;
      PQclear(PQexec(floor_.connection_.get(), "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      floor_.Exec("COMMIT");
      committed_ = true;
    }

   private:
    PostgresFloor& floor_;
    bool committed_ = false;
  };

  void Prepare() {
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
    Define("move",
           "UPDATE t_FAStatus SET FNumber = $1::varchar || substr(FNumber, $2), "
           "FLevel = FLevel + $3, "
           "FShortNumber = CASE WHEN FNumber = $4 THEN $7::varchar ELSE FShortNumber END "
           "WHERE FNumber = $4 OR (FNumber >= $5 AND FNumber < $6)");
    // Parent ids from the codes, then leaf flags: a flag is wrong exactly
    // when "is a leaf" equals "has children", which one hashed pass over the
    // parent ids decides for every row (a correlated EXISTS probes the index
    // once a row, several times slower).
    for (const auto& [name, text] : kPostgresTreeRepairs) Define(name, text);
  }

  void Define(const char* name, const std::string& sql) {
    PgCheck(connection_.get(), PQprepare(connection_.get(), name, sql.c_str(), 0, nullptr));
  }

  // One round trip each, counted.
  void Exec(const char* sql) {
    ++round_trips_;
    PgExec(connection_.get(), sql);
  }

  // Runs a prepared statement with text parameters; rows come back binary.
  PgResult Execute(const char* name, const std::vector<const char*>& parameters) {
    constexpr int kBinary = 1;
    ++round_trips_;
    return PgCheck(connection_.get(),
                   PQexecPrepared(connection_.get(), name, static_cast<int>(parameters.size()),
                                  parameters.data(), nullptr, nullptr, kBinary));
  }

  static void ReadOne(const PgResult& result) {
    if (PQntuples(result.get()) != 1) throw std::runtime_error("postgresql: row not found");
    benchmark::DoNotOptimize(Read(result.get(), 0));
  }

  static RowView Read(const PGresult* rows, int row) {
    return {Int(rows, row, 0), Text(rows, row, 1), Text(rows, row, 2), Int(rows, row, 3),
            Int(rows, row, 4), Int(rows, row, 5),  Int(rows, row, 6),  Text(rows, row, 7)};
  }

  // A binary int4, null as 0.
  static std::int32_t Int(const PGresult* rows, int row, int column) {
    if (PQgetisnull(rows, row, column) != 0) return 0;
    std::uint32_t network = 0;
    std::memcpy(&network, PQgetvalue(rows, row, column), sizeof network);
    return static_cast<std::int32_t>(ntohl(network));
  }

  static std::string_view Text(const PGresult* rows, int row, int column) {
    return {PQgetvalue(rows, row, column),
            static_cast<std::size_t>(PQgetlength(rows, row, column))};
  }

  PgConnection connection_;
  std::uint64_t round_trips_ = 0;
};

// ---------------------------------------------------------------------------
// The databases

// A PostgreSQL server from the environment, when one is named.
struct PostgresServer {
  std::string host, port, user, password;

  static std::optional<PostgresServer> FromEnvironment() {
    PostgresServer server{Env("FASTATUS_PG_HOST"), Env("FASTATUS_PG_PORT"), Env("FASTATUS_PG_USER"),
                          Env("FASTATUS_PG_PASSWORD")};
    if (server.port.empty()) return std::nullopt;
    if (server.host.empty()) server.host = "127.0.0.1";
    return server;
  }

  // libpq's form: every value quoted, so that none can hold a blank.
  [[nodiscard]] std::string Conninfo(const std::string& database) const {
    return "host=" + Quoted(host) + " port=" + Quoted(port) + " dbname=" + Quoted(database) +
           " user=" + Quoted(user) + " password=" + Quoted(password);
  }

  // The component's form.
  [[nodiscard]] std::string ConnectString(const std::string& database) const {
    return "Provider=PostgreSQL;host=" + host + ";port=" + port + ";dbname=" + database +
           ";user=" + user + ";password=" + password;
  }

 private:
  static std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += c;
    }
    return quoted + "'";
  }
};

// The descriptor the component's callers pass.
std::string ComponentDescriptor(const std::string& connect_string, const std::string& product,
                                const std::string& version) {
  return "ConnectString={" + connect_string + "};LANGUAGE=CHS;UserID=1;DBMS Name=" + product +
         ";DBMS Version=" + version;
}

// The caller as the log records it: user 1, no machine or address, and the
// descriptor without its password, as the component's log writer keeps it
// (worked out once, not per call).
Caller LoggedCaller(const std::string& descriptor) {
  return {1, "", "", SiblingSupport::WithoutSecrets(descriptor)};
}

// One table of one size on one engine, with every side ready to run on it.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& descriptor, bool remote, const StatusTree& tree,
                std::unique_ptr<FloorOperations> floor,
                std::unique_ptr<LoggingOperations> same_work)
      : tree_(tree),
        component_(std::make_unique<ComponentOperations>(descriptor, remote)),
        floor_(std::move(floor)),
        same_work_(std::move(same_work)) {}

  [[nodiscard]] const StatusTree& Tree() const { return tree_; }
  [[nodiscard]] ComponentOperations& Component() { return *component_; }
  [[nodiscard]] FloorOperations& Floor() { return *floor_; }
  [[nodiscard]] LoggingOperations& SameWork() { return *same_work_; }

  // The storage and the log in a like state before each run, untimed.
  void Settle() {
    same_work_->ClearLog();
    floor_->Settle();
  }

 private:
  const StatusTree& tree_;
  std::unique_ptr<ComponentOperations> component_;
  std::unique_ptr<FloorOperations> floor_;
  std::unique_ptr<LoggingOperations> same_work_;
};

// Creates the component's schema through the component's own connection.
void InstallSchema(const std::string& connect_string) {
  TransactionScope scope;
  auto connection = Connection::Create();
  connection->Open(connect_string);
  SchemaInstaller::Install(*connection);
  scope.Complete();
}

// Every database of the run: built on first use, removed at the end.
class Databases {
 public:
  explicit Databases(std::optional<PostgresServer> postgres) : postgres_(std::move(postgres)) {
    for (const std::int32_t rows : kTableSizes) trees_.emplace(rows, StatusTree(rows));
  }

  ~Databases() {
    databases_.clear();
    // Pooled sessions still point at the databases; close them first.
    SessionPool::Instance().Clear();
    postgres_databases_.clear();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  Databases(const Databases&) = delete;
  Databases& operator=(const Databases&) = delete;

  [[nodiscard]] const StatusTree& Tree(std::int32_t rows) const { return trees_.at(rows); }
  [[nodiscard]] bool HasPostgres() const { return postgres_.has_value(); }

  BenchDatabase& Get(Engine engine, std::int32_t rows) {
    const auto key = std::make_pair(engine, rows);
    auto found = databases_.find(key);
    if (found == databases_.end()) {
      found = databases_
                  .emplace(key, engine == Engine::kSqlite ? BuildSqlite(rows) : BuildPostgres(rows))
                  .first;
    }
    return *found->second;
  }

 private:
  std::unique_ptr<BenchDatabase> BuildSqlite(std::int32_t rows) {
    if (folder_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "fastatus-bench.XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
      folder_ = pattern;
    }
    const std::string file = (folder_ / ("status_" + std::to_string(rows) + ".db")).string();
    const std::string connect_string = "Provider=SQLite;Data Source=" + file;
    InstallSchema(connect_string);
    auto floor = std::make_unique<SqliteFloor>(file);
    floor->Fill(Tree(rows));
    const std::string descriptor = ComponentDescriptor(connect_string, "SQLite", "3");
    return std::make_unique<BenchDatabase>(
        descriptor, false, Tree(rows), std::move(floor),
        std::make_unique<SameWorkSqlite>(file, LoggedCaller(descriptor)));
  }

  std::unique_ptr<BenchDatabase> BuildPostgres(std::int32_t rows) {
    const std::string& name =
        postgres_databases_
            .emplace_back(std::make_unique<testkit::ScratchPostgresDatabase>("fastatus_bench_"))
            ->Name();
    std::string version;
    {
      const PgConnection admin = PgConnect(postgres_->Conninfo("postgres"));
      version = std::to_string(PQserverVersion(admin.get()) / 10'000);
    }
    const std::string connect_string = postgres_->ConnectString(name);
    InstallSchema(connect_string);
    auto floor = std::make_unique<PostgresFloor>(postgres_->Conninfo(name));
    floor->Fill(Tree(rows));
    const std::string descriptor = ComponentDescriptor(connect_string, "PostgreSQL", version);
    return std::make_unique<BenchDatabase>(
        descriptor, true, Tree(rows), std::move(floor),
        std::make_unique<SameWorkPostgres>(postgres_->Conninfo(name), LoggedCaller(descriptor)));
  }

  std::optional<PostgresServer> postgres_;
  std::map<std::int32_t, StatusTree> trees_;
  std::map<std::pair<Engine, std::int32_t>, std::unique_ptr<BenchDatabase>> databases_;
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<testkit::ScratchPostgresDatabase>> postgres_databases_;
};

// ---------------------------------------------------------------------------
// The benchmarks

enum class Operation {
  kGetDetail,
  kGetDetailByNumber,
  kGetList,
  kCreate,
  kUpdateRename,
  kUpdateMove,
  kDelete,
  kPreviewMove
};

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kGetDetail:
      return "GetDetail";
    case Operation::kGetDetailByNumber:
      return "GetDetailByNumber";
    case Operation::kGetList:
      return "GetList";
    case Operation::kCreate:
      return "Create";
    case Operation::kUpdateRename:
      return "UpdateRename";
    case Operation::kUpdateMove:
      return "UpdateMove";
    case Operation::kDelete:
      return "Delete";
    case Operation::kPreviewMove:
      return "PreviewMove";
  }
  return "?";
}

// The floor is the bare one: the least work for the same effect on
// t_FAStatus. The same-work floor does what the component must do per call.
enum class Side { kComponent, kFloor, kSameWork };

const char* SideName(Side side) {
  switch (side) {
    case Side::kComponent:
      return "component";
    case Side::kFloor:
      return "floor";
    case Side::kSameWork:
      return "same_work";
  }
  return "?";
}

struct Case {
  Operation operation;
  Engine engine;
  std::int32_t rows;
  std::int32_t subtree;
  Side side;

  [[nodiscard]] std::string Name() const {
    return std::string(OperationName(operation)) + "/" + EngineName(engine) +
           "/rows:" + std::to_string(rows) + "/subtree:" + std::to_string(subtree) + "/" +
           SideName(side);
  }
};

// Round trips per timed call: the side's count over the loop, less what
// its untimed parts spent. Reported as the counter "round_trips", and not
// at all where the engine runs in the process.
class RoundTripMeter {
 public:
  explicit RoundTripMeter(const StatusOperations& side) : side_(side), start_(side.RoundTrips()) {}

  // Runs `work` with the timer paused; its round trips do not count.
  template <typename Work>
  void Untimed(benchmark::State& state, Work&& work) {
    state.PauseTiming();
    const std::optional<std::uint64_t> before = side_.RoundTrips();
    work();
    if (before) untimed_ += *side_.RoundTrips() - *before;
    state.ResumeTiming();
  }

  // Call right after the timed loop.
  void Report(benchmark::State& state) const {
    if (!start_ || state.iterations() == 0) return;
    const std::uint64_t timed = *side_.RoundTrips() - *start_ - untimed_;
    state.counters["round_trips"] =
        static_cast<double>(timed) / static_cast<double>(state.iterations());
  }

 private:
  const StatusOperations& side_;
  std::optional<std::uint64_t> start_;
  std::uint64_t untimed_ = 0;
};

void BenchGetDetail(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.ReadById(keys[next++ % keys.size()]->id);
  meter.Report(state);
}

void BenchGetDetailByNumber(benchmark::State& state, StatusOperations& operations,
                            const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.ReadByNumber(keys[next++ % keys.size()]->number);
  meter.Report(state);
}

void BenchGetList(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  // Untimed: a list that misses rows would make the comparison meaningless.
  if (operations.ReadAll() != static_cast<std::int64_t>(tree.Rows().size())) {
    state.SkipWithError("the list does not hold every row");
    return;
  }
  const RoundTripMeter meter(operations);
  for (auto _ : state) benchmark::DoNotOptimize(operations.ReadAll());
  meter.Report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.Rows().size()));
}

// Each iteration adds the leaf (timed) and removes it again (untimed).
void BenchCreate(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    const std::int32_t id = operations.CreateLeaf(leaf);
    meter.Untimed(state, [&] { operations.DeleteLeaf(id); });
  }
  meter.Report(state);
}

// Each iteration adds the leaf (untimed) and removes it again (timed).
void BenchDelete(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    std::int32_t id = 0;
    meter.Untimed(state, [&] { id = operations.CreateLeaf(leaf); });
    operations.DeleteLeaf(id);
  }
  meter.Report(state);
}

// Iterations alternate between two names; the original one is put back.
void BenchUpdateRename(benchmark::State& state, StatusOperations& operations,
                       const StatusTree& tree) {
  const TreeRow& row = tree.RenameTarget();
  const std::string names[] = {row.name + " (改)", row.name};
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.Rename(row, names[next++ % 2]);
  meter.Report(state);
  if (next % 2 == 1) operations.Rename(row, row.name);
}

// Each iteration moves the subtree one level deeper (timed) and back
// (untimed).
void BenchUpdateMove(benchmark::State& state, StatusOperations& operations, const StatusTree& tree,
                     std::int32_t subtree) {
  const std::optional<SubtreeMove> move = tree.MoveOfSize(subtree);
  if (!move) {
    state.SkipWithError("the tree has no subtree of that size");
    return;
  }
  const std::string& home = move->node->number;
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    operations.Move(*move->node, home, move->new_number);
    meter.Untimed(state, [&] { operations.Move(*move->node, move->new_number, home); });
  }
  meter.Report(state);
}

// Not against the floor: the "component" side previews the move, the
// "floor" side is the component's real move, so that the ratio tells what
// the preview costs beside the call it previews.
void BenchPreviewMove(benchmark::State& state, ComponentOperations& component,
                      const StatusTree& tree, std::int32_t subtree, Side side) {
  if (side == Side::kFloor) return BenchUpdateMove(state, component, tree, subtree);
  const std::optional<SubtreeMove> move = tree.MoveOfSize(subtree);
  if (!move) {
    state.SkipWithError("the tree has no subtree of that size");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(component.PreviewMove(*move->node, move->new_number));
}

void RunCase(benchmark::State& state, Databases& databases, const Case& c) {
  try {
    BenchDatabase& database = databases.Get(c.engine, c.rows);
    database.Settle();
    StatusOperations& operations = c.side == Side::kComponent ? database.Component()
                                   : c.side == Side::kFloor
                                       ? static_cast<StatusOperations&>(database.Floor())
                                       : database.SameWork();
    const StatusTree& tree = database.Tree();
    switch (c.operation) {
      case Operation::kGetDetail:
        return BenchGetDetail(state, operations, tree);
      case Operation::kGetDetailByNumber:
        return BenchGetDetailByNumber(state, operations, tree);
      case Operation::kGetList:
        return BenchGetList(state, operations, tree);
      case Operation::kCreate:
        return BenchCreate(state, operations, tree);
      case Operation::kUpdateRename:
        return BenchUpdateRename(state, operations, tree);
      case Operation::kUpdateMove:
        return BenchUpdateMove(state, operations, tree, c.subtree);
      case Operation::kDelete:
        return BenchDelete(state, operations, tree);
      case Operation::kPreviewMove:
        return BenchPreviewMove(state, database.Component(), tree, c.subtree, c.side);
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

// The subtree sizes moved on a table: 1% of it and the fixed sizes, where
// the tree has a subtree of that size.
std::vector<std::int32_t> MoveSizes(const StatusTree& tree) {
  std::vector<std::int32_t> sizes{static_cast<std::int32_t>(tree.Rows().size() / 100)};
  sizes.insert(sizes.end(), std::begin(kFixedSubtreeSizes), std::end(kFixedSubtreeSizes));
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  std::erase_if(sizes, [&tree](std::int32_t size) { return !tree.MoveOfSize(size); });
  return sizes;
}

std::vector<std::int32_t> PreviewSizes(const StatusTree& tree) {
  std::vector<std::int32_t> sizes(std::begin(kPreviewSubtreeSizes), std::end(kPreviewSubtreeSizes));
  std::erase_if(sizes, [&tree](std::int32_t size) { return !tree.MoveOfSize(size); });
  return sizes;
}

// Not a comparison: the heap a server-side list holds at most, which must
// not grow with the table (the client-side list holds every row).
void BenchServerSideListHeap(benchmark::State& state, Databases& databases, Engine engine,
                             std::int32_t rows) {
  try {
    BenchDatabase& database = databases.Get(engine, rows);
    std::size_t peak = 0;
    std::int64_t count = 0;
    for (auto _ : state)
      peak = std::max(peak, database.Component().PeakHeapOfServerSideList(&count));
    if (count != rows) state.SkipWithError("the list does not hold every row");
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void RegisterServerSideListHeap(Databases& databases, const std::vector<Engine>& engines) {
  for (const Engine engine : engines) {
    for (const std::int32_t rows : kTableSizes) {
      const std::string name =
          std::string("ServerSideListHeap/") + EngineName(engine) + "/rows:" + std::to_string(rows);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&databases, engine, rows](benchmark::State& state) {
                                     BenchServerSideListHeap(state, databases, engine, rows);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void RegisterCases(Databases& databases, const std::vector<Engine>& engines) {
  constexpr Operation kOperations[] = {Operation::kGetDetail,    Operation::kGetDetailByNumber,
                                       Operation::kGetList,      Operation::kCreate,
                                       Operation::kUpdateRename, Operation::kUpdateMove,
                                       Operation::kDelete,       Operation::kPreviewMove};
  for (const Operation operation : kOperations) {
    for (const Engine engine : engines) {
      for (const std::int32_t rows : kTableSizes) {
        const std::vector<std::int32_t> subtrees =
            operation == Operation::kUpdateMove    ? MoveSizes(databases.Tree(rows))
            : operation == Operation::kPreviewMove ? PreviewSizes(databases.Tree(rows))
                                                   : std::vector<std::int32_t>{0};
        for (const std::int32_t subtree : subtrees) {
          for (const Side side : {Side::kComponent, Side::kFloor, Side::kSameWork}) {
            // The preview's "floor" is the component's own move.
            if (operation == Operation::kPreviewMove && side == Side::kSameWork) continue;
            const Case c{operation, engine, rows, subtree, side};
            benchmark::RegisterBenchmark(
                c.Name().c_str(),
                [&databases, c](benchmark::State& state) { RunCase(state, databases, c); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The check that every side has the same effect

// Runs changes on every side of one database and compares the tables after
// each, then checks that undoing the change restores the table: the floors
// must do what the component does, and the benchmarks must leave no trace.
// The same-work floor must also write the component's log entries: as
// many, and the same apart from id and time.
class EffectCheck {
 public:
  using Apply = std::function<std::int32_t(StatusOperations&)>;
  using Undo = std::function<void(StatusOperations&, std::int32_t)>;

  EffectCheck(BenchDatabase& database, std::string engine)
      : database_(database), engine_(std::move(engine)), initial_(database.Floor().Snapshot()) {}

  // `apply` makes the change on a side and returns what `undo` needs to
  // take it back on the same side. The bare floor creates only beneath an
  // existing code; `bare_floor` false leaves it out.
  void Compare(const std::string& what, const Apply& apply, const Undo& undo,
               bool bare_floor = true) {
    StatusOperations* const sides[] = {&database_.Component(), &database_.Floor(),
                                       &database_.SameWork()};
    LoggingOperations& log = database_.SameWork();
    std::string table[3], entries[3];
    bool restored = true;
    for (std::size_t i = 0; i < 3; ++i) {
      if (i == 1 && !bare_floor) continue;
      const std::int64_t mark = log.LastLogId();
      const std::int32_t token = apply(*sides[i]);
      table[i] = database_.Floor().Snapshot();
      entries[i] = log.LogSince(mark);
      undo(*sides[i], token);
      restored = restored && database_.Floor().Snapshot() == initial_;
    }
    const bool floor_same = !bare_floor || table[1] == table[0];
    const bool same_work_same = table[2] == table[0];
    const bool log_same = entries[2] == entries[0] && !entries[0].empty();
    passed_ = passed_ && floor_same && same_work_same && log_same && restored;
    std::cout << engine_ << ' ' << what << ": floor " << Verdict(floor_same) << ", same_work "
              << Verdict(same_work_same) << ", log " << (log_same ? "same" : "DIFFERENT") << " ("
              << std::count(entries[0].begin(), entries[0].end(), '\n') << " entries), "
              << (restored ? "table restored" : "TABLE NOT RESTORED") << '\n';
    if (!floor_same) PrintFirstDifference(table[0], table[1], "floor");
    if (!same_work_same) PrintFirstDifference(table[0], table[2], "same_work");
    if (!log_same) PrintFirstDifference(entries[0], entries[2], "same_work log");
  }

  // Settling between runs must take the log back to what it held at the
  // start: the bench leaves nothing in it.
  void CheckLogCleared() {
    database_.Settle();
    const bool cleared = database_.SameWork().LogCount() == 0;
    passed_ = passed_ && cleared;
    std::cout << engine_ << " settled: " << (cleared ? "log empty" : "LOG NOT EMPTY") << '\n';
  }

  // `attempt` must be refused on every side, leaving table and log as they
  // were: the floors must make the component's checks too.
  void Refused(const std::string& what, const std::function<void(StatusOperations&)>& attempt) {
    StatusOperations* const sides[] = {&database_.Component(), &database_.SameWork()};
    LoggingOperations& log = database_.SameWork();
    bool refused = true;
    std::string reasons[2];
    for (std::size_t i = 0; i < 2; ++i) {
      const std::int64_t mark = log.LastLogId();
      try {
        attempt(*sides[i]);
        refused = false;
      } catch (const std::exception& error) {
        reasons[i] = error.what();
      }
      refused = refused && database_.Floor().Snapshot() == initial_ && log.LogSince(mark).empty();
    }
    passed_ = passed_ && refused;
    std::cout << engine_ << ' ' << what << ": "
              << (refused ? "refused by both" : "NOT REFUSED ALIKE") << " (" << reasons[0] << " / "
              << reasons[1] << ")\n";
  }

  [[nodiscard]] bool Passed() const { return passed_; }

 private:
  static const char* Verdict(bool same) { return same ? "same effect" : "DIFFERENT EFFECT"; }

  static void PrintFirstDifference(const std::string& component, const std::string& other,
                                   const std::string& side) {
    std::istringstream a(component), b(other);
    std::string line_a, line_b;
    while (true) {
      const bool more_a = static_cast<bool>(std::getline(a, line_a));
      const bool more_b = static_cast<bool>(std::getline(b, line_b));
      if (!more_a && !more_b) return;
      if (!more_a) line_a = "(no row)";
      if (!more_b) line_b = "(no row)";
      if (line_a != line_b) {
        std::cout << "  component: " << line_a << "\n  " << side << ": " << line_b << '\n';
        return;
      }
    }
  }

  BenchDatabase& database_;
  std::string engine_;
  std::string initial_;
  bool passed_ = true;
};

bool VerifySameEffect(BenchDatabase& database, Engine engine, std::int32_t rows) {
  const StatusTree& tree = database.Tree();
  FloorOperations& floor = database.Floor();
  EffectCheck check(database, std::string(EngineName(engine)) + " rows:" + std::to_string(rows));
  const auto no_undo = [](StatusOperations&, std::int32_t) {};
  const auto delete_leaf = [](StatusOperations& side, std::int32_t id) { side.DeleteLeaf(id); };
  const TreeRow& leaf = tree.RenameTarget();
  const NewStatus in_group = tree.NewLeaf();
  const NewStatus under_leaf{leaf.number + ".01", "新增 " + leaf.number + ".01", 0};
  const NewStatus at_top{"99", "新增 99", 1};
  for (const auto& [what, status] :
       {std::pair{"Create in a group", in_group}, std::pair{"Create under a leaf", under_leaf},
        std::pair{"Create at the top", at_top}}) {
    check.Compare(
        what, [&](StatusOperations& side) { return side.CreateLeaf(status); }, delete_leaf,
        status.number != at_top.number);
  }
  // The bare floor adds the row to delete where it can; at the top the
  // component does, and its log entry for that is the same for every side.
  for (const auto& [what, status] :
       {std::pair{"Delete from a group", in_group},
        std::pair{"Delete of an only child", under_leaf}, std::pair{"Delete at the top", at_top}}) {
    StatusOperations& creator = status.number == at_top.number
                                    ? static_cast<StatusOperations&>(database.Component())
                                    : floor;
    check.Compare(
        what,
        [&](StatusOperations& side) {
          side.DeleteLeaf(creator.CreateLeaf(status));
          return 0;
        },
        no_undo);
  }
  check.Compare(
      "UpdateRename",
      [&](StatusOperations& side) {
        side.Rename(leaf, leaf.name + " (改)");
        return 0;
      },
      [&](StatusOperations& side, std::int32_t) { side.Rename(leaf, leaf.name); });
  for (const std::int32_t size : MoveSizes(tree)) {
    const SubtreeMove move = *tree.MoveOfSize(size);
    const std::string& home = move.node->number;
    check.Compare(
        "UpdateMove of " + std::to_string(size) + " rows",
        [&](StatusOperations& side) {
          side.Move(*move.node, home, move.new_number);
          return 0;
        },
        [&](StatusOperations& side, std::int32_t) {
          side.Move(*move.node, move.new_number, home);
        });
  }
  const TreeRow& top = tree.Rows().front();
  check.Refused("Create of a taken code", [&](StatusOperations& side) {
    side.CreateLeaf({leaf.number, "x", 0});
  });
  check.Refused("Create under a missing code", [&](StatusOperations& side) {
    side.CreateLeaf({"98.01", "x", 0});
  });
  check.Refused("Delete of a status with children",
                [&](StatusOperations& side) { side.DeleteLeaf(top.id); });
  check.Refused("Move beneath itself",
                [&](StatusOperations& side) { side.Move(top, top.number, top.number + ".99"); });
  check.CheckLogCleared();
  return check.Passed();
}

// PostgreSQL takes part when a server is named and the component's
// provider can reach it.
std::optional<PostgresServer> UsablePostgres() {
  std::optional<PostgresServer> server = PostgresServer::FromEnvironment();
  if (!server) {
    std::cerr << "fastatus_bench: postgresql skipped: FASTATUS_PG_PORT is not set "
                 "(run through scripts/with-postgres.sh)\n";
    return std::nullopt;
  }
  try {
    auto connection = Connection::Create();
    connection->Open(server->ConnectString("postgres"));
  } catch (const std::exception& error) {
    std::cerr << "fastatus_bench: postgresql skipped: the component cannot connect: "
              << error.what() << '\n';
    return std::nullopt;
  }
  return server;
}

}  // namespace

}  // namespace fa::bench

// Besides Google Benchmark's flags, --verify runs no benchmark but checks,
// on every table, that both sides have the same effect and that each
// change is undone without a trace.
int main(int argc, char** argv) {
  using namespace fa::bench;
  const auto verify_flag = std::find(argv + 1, argv + argc, std::string_view("--verify"));
  const bool verify = verify_flag != argv + argc;
  if (verify) argc = static_cast<int>(std::remove(argv + 1, argv + argc, *verify_flag) - argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fa::DefaultComponents::Register();
  Databases databases(UsablePostgres());
  std::vector<Engine> engines{Engine::kSqlite};
  if (databases.HasPostgres()) engines.push_back(Engine::kPostgres);
  if (verify) {
    bool passed = true;
    try {
      for (const Engine engine : engines) {
        for (const std::int32_t rows : kTableSizes) {
          passed = VerifySameEffect(databases.Get(engine, rows), engine, rows) && passed;
        }
      }
    } catch (const std::exception& error) {
      std::cerr << "fastatus_bench: " << error.what() << '\n';
      return 1;
    }
    return passed ? 0 : 1;
  }
  RegisterCases(databases, engines);
  RegisterServerSideListHeap(databases, engines);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
