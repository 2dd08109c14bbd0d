// Benchmarks of the usage-status component against its floor: the least work
// a hand-written program needs for the same effect on t_FAStatus, written
// straight against the engine's client library with prepared statements.
//
// Every benchmark is named Operation/engine/rows:N/subtree:S/side, side being
// "component" or "floor"; both sides of an operation run the same loop over
// the same rows through the StatusOperations interface, so they differ only
// in what they call. Each (engine, rows) pair gets one database, built on
// first use and shared by every benchmark on it; each benchmark leaves the
// table as it found it, so repetitions and interleaved runs see one state,
// and each run starts from settled storage (see FloorOperations::Settle).
//
// PostgreSQL runs when FASTATUS_PG_HOST/PORT/USER/PASSWORD name a server
// (scripts/with-postgres.sh sets them) and the component can connect to it.
// `fastatus_bench --verify` measures nothing but checks that the two sides
// leave the same table behind; bench/compare runs and reduces the benchmarks.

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
#include "data/SchemaInstaller.h"
#include "outside/PropertyDictionary.h"
#include "platform/Connection.h"
#include "platform/Recordset.h"
#include "platform/SessionPool.h"
#include "platform/TransactionScope.h"
#include "siblings/DefaultComponents.h"
#include "status/ChangePreview.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"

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

std::int32_t Depth(std::string_view number) {
  return static_cast<std::int32_t>(std::count(number.begin(), number.end(), '.')) + 1;
}

std::string ParentNumberOf(std::string_view number) {
  const std::size_t dot = number.rfind('.');
  return std::string(dot == std::string_view::npos ? std::string_view() : number.substr(0, dot));
}

std::string LastSegmentOf(std::string_view number) {
  const std::size_t dot = number.rfind('.');
  return std::string(dot == std::string_view::npos ? number : number.substr(dot + 1));
}

// ---------------------------------------------------------------------------
// The tree of statuses

struct TreeRow {
  std::int32_t id = 0;
  std::string number;
  std::string name;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
  std::int32_t depreciates = 0;
  std::int32_t subtree_rows = 0;  // the row and every row beneath it
  std::int32_t children = 0;
};

// A status that a benchmark adds and removes again.
struct NewStatus {
  std::string number;
  std::string name;
  std::int32_t depreciates = 0;
};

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

// The operations measured, each with the same effect on t_FAStatus on both
// sides. Reads consume every value they fetch.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

class StatusOperations {
 public:
  virtual ~StatusOperations() = default;
  virtual void ReadById(std::int32_t id) = 0;
  virtual void ReadByNumber(const std::string& number) = 0;
  // Every status in code order; returns how many were read.
  virtual std::int64_t ReadAll() = 0;
  // Adds a leaf under the existing code its number names and flags that
  // parent as having children; returns the new id.
  virtual std::int32_t CreateLeaf(const NewStatus& status) = 0;
  // Removes a leaf; its parent becomes a leaf when nothing else is beneath.
  virtual void DeleteLeaf(std::int32_t id) = 0;
  virtual void Rename(const TreeRow& row, const std::string& name) = 0;
  // Gives `node`, now coded `from`, the code `to`, carrying its subtree
  // along and repairing parent ids and leaf flags.
  virtual void Move(const TreeRow& node, const std::string& from, const std::string& to) = 0;
};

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
  explicit ComponentOperations(std::string descriptor) : descriptor_(std::move(descriptor)) {}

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
};

// One row as the floor reads it: every column, texts left in the client's
// buffers.
struct RowView {
  std::int32_t id = 0;
  std::string_view number;
  std::string_view name;
  std::int32_t level = 0;
  std::int32_t parent_id = 0;
  std::int32_t detail = 0;
  std::int32_t depreciates = 0;
  std::string_view short_number;
};

std::string SnapshotLine(const RowView& row) {
  std::string line;
  for (const std::string_view text : {row.number, row.name}) line.append(text).append("|");
  for (const std::int32_t value : {row.level, row.parent_id, row.detail, row.depreciates}) {
    line.append(std::to_string(value)).append("|");
  }
  return line.append(row.short_number).append("\n");
}

constexpr const char* kSelectColumns =
    "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, FShortNumber "
    "FROM t_FAStatus ";

// ---------------------------------------------------------------------------
// The SQLite floor

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// Resets a statement when the scope ends, so that no statement holds a read
// transaction between calls.
class SqliteReset {
 public:
  explicit SqliteReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteReset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  SqliteReset(const SqliteReset&) = delete;
  SqliteReset& operator=(const SqliteReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

class SqliteFloor : public FloorOperations {
 public:
  // Opens the file with the settings the component's provider uses: WAL
  // and synchronous FULL, so commits cost the same on both sides.
  explicit SqliteFloor(const std::string& file) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    Check(rc);
    sqlite3_busy_timeout(db_.get(), 30'000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Prepare();
  }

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
    Transaction transaction(*this);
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
    Transaction transaction(*this);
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
    Transaction transaction(*this);
    Bind(move_, 1, to);
    Bind(move_, 2, static_cast<std::int32_t>(from.size()) + 1);
    Bind(move_, 3, Depth(to) - Depth(from));
    Bind(move_, 4, from);
    Bind(move_, 5, low);
    Bind(move_, 6, high);
    Run(move_);
    for (const SqliteStatement& repair : repairs_) Run(repair);
    transaction.Commit();
  }

 private:
  // BEGIN IMMEDIATE now, ROLLBACK unless committed.
  class Transaction {
   public:
    explicit Transaction(SqliteFloor& floor) : floor_(floor) { floor_.Run(floor_.begin_); }
    ~Transaction() {
      if (!committed_) sqlite3_exec(floor_.db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      floor_.Run(floor_.commit_);
      committed_ = true;
    }

   private:
    SqliteFloor& floor_;
    bool committed_ = false;
  };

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
    move_ = Compile(
        "UPDATE t_FAStatus SET FNumber = ?1 || substr(FNumber, ?2), FLevel = FLevel + ?3 "
        "WHERE FNumber = ?4 OR (FNumber >= ?5 AND FNumber < ?6)");
    // Parent ids from the codes (the parent's code is what rtrim leaves of
    // a code stripped of every character but ".", less that "."), then
    // leaf flags: a flag is wrong exactly when it equals "has children",
    // which one pass over the parent ids decides for every row.
    repairs_.push_back(
        Compile("UPDATE t_FAStatus SET FParentID = 0 "
                "WHERE FID <> 0 AND instr(FNumber, '.') = 0 AND FParentID <> 0"));
    repairs_.push_back(Compile(
        "UPDATE t_FAStatus AS c SET FParentID = p.FID FROM t_FAStatus AS p "
        "WHERE c.FID <> 0 AND p.FNumber = substr(c.FNumber, 1, "
        "length(rtrim(c.FNumber, replace(c.FNumber, '.', ''))) - 1) AND c.FParentID <> p.FID"));
    repairs_.push_back(
        Compile("UPDATE t_FAStatus SET FDetail = 1 - FDetail WHERE FID <> 0 "
                "AND FDetail = (FID IN (SELECT FParentID FROM t_FAStatus))"));
  }

  // Reads every status in code order; returns how many there were.
  template <typename Visit>
  std::int64_t EachRow(Visit visit) {
    const SqliteReset reset(all_.get());
    std::int64_t count = 0;
    int rc;
    while ((rc = sqlite3_step(all_.get())) == SQLITE_ROW) {
      visit(Read(all_.get()));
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
    benchmark::DoNotOptimize(Read(statement.get()));
  }

  static RowView Read(sqlite3_stmt* row) {
    return {sqlite3_column_int(row, 0),
            Text(row, 1),
            Text(row, 2),
            sqlite3_column_int(row, 3),
            sqlite3_column_int(row, 4),
            sqlite3_column_int(row, 5),
            sqlite3_column_int(row, 6),
            Text(row, 7)};
  }

  static std::string_view Text(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text == nullptr ? std::string_view()
                           : std::string_view(text, sqlite3_column_bytes(row, column));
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

struct PgFinisher {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PgClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnection = std::unique_ptr<PGconn, PgFinisher>;
using PgResult = std::unique_ptr<PGresult, PgClearer>;

PgConnection PgConnect(const std::string& conninfo) {
  PgConnection connection(PQconnectdb(conninfo.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection.get()));
  }
  return connection;
}

// Takes the result, raising the server's message unless it is a success.
PgResult PgCheck(PGconn* connection, PGresult* raw) {
  PgResult result(raw);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection));
  }
  return result;
}

void PgExec(PGconn* connection, const std::string& sql) {
  PgCheck(connection, PQexec(connection, sql.c_str()));
}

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
    Transaction transaction(*this);
    Execute("move", {to.c_str(), start.c_str(), level_change.c_str(), from.c_str(), low.c_str(),
                     high.c_str()});
    for (const char* repair : {"repair_top", "repair_parent", "repair_leaf"}) {
      Execute(repair, {});
    }
    transaction.Commit();
  }

 private:
  // BEGIN now, ROLLBACK unless committed.
  class Transaction {
   public:
    explicit Transaction(PostgresFloor& floor) : floor_(floor) {
      PgExec(floor_.connection_.get(), "BEGIN");
    }
    ~Transaction() {
      if (!committed_) PQclear(PQexec(floor_.connection_.get(), "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      PgExec(floor_.connection_.get(), "COMMIT");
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
           "FLevel = FLevel + $3 WHERE FNumber = $4 OR (FNumber >= $5 AND FNumber < $6)");
    // Parent ids from the codes, then leaf flags: a flag is wrong exactly
    // when "is a leaf" equals "has children", which one hashed pass over the
    // parent ids decides for every row (a correlated EXISTS probes the index
    // once a row, several times slower).
    Define("repair_top",
           "UPDATE t_FAStatus SET FParentID = 0 "
           "WHERE FID <> 0 AND strpos(FNumber, '.') = 0 AND FParentID <> 0");
    Define("repair_parent",
           "UPDATE t_FAStatus AS c SET FParentID = p.FID FROM t_FAStatus AS p "
           "WHERE c.FID <> 0 AND strpos(c.FNumber, '.') > 0 "
           "AND p.FNumber = left(c.FNumber, length(c.FNumber) - strpos(reverse(c.FNumber), '.')) "
           "AND c.FParentID <> p.FID");
    Define("repair_leaf",
           "UPDATE t_FAStatus SET FDetail = 1 - FDetail WHERE FID <> 0 "
           "AND (FDetail = 1) = (FID IN (SELECT FParentID FROM t_FAStatus))");
  }

  void Define(const char* name, const std::string& sql) {
    PgCheck(connection_.get(), PQprepare(connection_.get(), name, sql.c_str(), 0, nullptr));
  }

  // Runs a prepared statement with text parameters; rows come back binary.
  PgResult Execute(const char* name, const std::vector<const char*>& parameters) {
    constexpr int kBinary = 1;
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

// One table of one size on one engine, with both sides ready to run on it.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& connect_string, const std::string& product,
                const std::string& version, const StatusTree& tree,
                std::unique_ptr<FloorOperations> floor)
      : tree_(tree),
        component_(std::make_unique<ComponentOperations>(
            "ConnectString={" + connect_string + "};LANGUAGE=CHS;UserID=1;DBMS Name=" + product +
            ";DBMS Version=" + version)),
        floor_(std::move(floor)) {}

  [[nodiscard]] const StatusTree& Tree() const { return tree_; }
  [[nodiscard]] ComponentOperations& Component() { return *component_; }
  [[nodiscard]] FloorOperations& Floor() { return *floor_; }

 private:
  const StatusTree& tree_;
  std::unique_ptr<ComponentOperations> component_;
  std::unique_ptr<FloorOperations> floor_;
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
    if (postgres_) {
      try {
        const PgConnection admin = PgConnect(postgres_->Conninfo("postgres"));
        for (const std::string& name : postgres_databases_) {
          PgExec(admin.get(), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        }
      } catch (const std::exception& error) {
        std::cerr << "fastatus_bench: " << error.what() << '\n';
      }
    }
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
    return std::make_unique<BenchDatabase>(connect_string, "SQLite", "3", Tree(rows),
                                           std::move(floor));
  }

  std::unique_ptr<BenchDatabase> BuildPostgres(std::int32_t rows) {
    const std::string name =
        "fastatus_bench_" + std::to_string(::getpid()) + "_" + std::to_string(rows);
    std::string version;
    {
      const PgConnection admin = PgConnect(postgres_->Conninfo("postgres"));
      PgExec(admin.get(), "CREATE DATABASE " + name);
      version = std::to_string(PQserverVersion(admin.get()) / 10'000);
    }
    postgres_databases_.push_back(name);
    const std::string connect_string = postgres_->ConnectString(name);
    InstallSchema(connect_string);
    auto floor = std::make_unique<PostgresFloor>(postgres_->Conninfo(name));
    floor->Fill(Tree(rows));
    return std::make_unique<BenchDatabase>(connect_string, "PostgreSQL", version, Tree(rows),
                                           std::move(floor));
  }

  std::optional<PostgresServer> postgres_;
  std::map<std::int32_t, StatusTree> trees_;
  std::map<std::pair<Engine, std::int32_t>, std::unique_ptr<BenchDatabase>> databases_;
  std::filesystem::path folder_;
  std::vector<std::string> postgres_databases_;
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

enum class Side { kComponent, kFloor };

struct Case {
  Operation operation;
  Engine engine;
  std::int32_t rows;
  std::int32_t subtree;
  Side side;

  [[nodiscard]] std::string Name() const {
    return std::string(OperationName(operation)) + "/" + EngineName(engine) +
           "/rows:" + std::to_string(rows) + "/subtree:" + std::to_string(subtree) + "/" +
           (side == Side::kComponent ? "component" : "floor");
  }
};

void BenchGetDetail(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  for (auto _ : state) operations.ReadById(keys[next++ % keys.size()]->id);
}

void BenchGetDetailByNumber(benchmark::State& state, StatusOperations& operations,
                            const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  for (auto _ : state) operations.ReadByNumber(keys[next++ % keys.size()]->number);
}

void BenchGetList(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  // Untimed: a list that misses rows would make the comparison meaningless.
  if (operations.ReadAll() != static_cast<std::int64_t>(tree.Rows().size())) {
    state.SkipWithError("the list does not hold every row");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(operations.ReadAll());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.Rows().size()));
}

// Each iteration adds the leaf (timed) and removes it again (untimed).
void BenchCreate(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  for (auto _ : state) {
    const std::int32_t id = operations.CreateLeaf(leaf);
    state.PauseTiming();
    operations.DeleteLeaf(id);
    state.ResumeTiming();
  }
}

// Each iteration adds the leaf (untimed) and removes it again (timed).
void BenchDelete(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  for (auto _ : state) {
    state.PauseTiming();
    const std::int32_t id = operations.CreateLeaf(leaf);
    state.ResumeTiming();
    operations.DeleteLeaf(id);
  }
}

// Iterations alternate between two names; the original one is put back.
void BenchUpdateRename(benchmark::State& state, StatusOperations& operations,
                       const StatusTree& tree) {
  const TreeRow& row = tree.RenameTarget();
  const std::string names[] = {row.name + " (改)", row.name};
  std::size_t next = 0;
  for (auto _ : state) operations.Rename(row, names[next++ % 2]);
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
  for (auto _ : state) {
    operations.Move(*move->node, home, move->new_number);
    state.PauseTiming();
    operations.Move(*move->node, move->new_number, home);
    state.ResumeTiming();
  }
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
    database.Floor().Settle();
    StatusOperations& operations = c.side == Side::kComponent
                                       ? static_cast<StatusOperations&>(database.Component())
                                       : database.Floor();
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
          for (const Side side : {Side::kComponent, Side::kFloor}) {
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
// The check that both sides have the same effect

// Runs changes on both sides of one database and compares the tables after
// each, then checks that undoing the change restores the table: the floor
// must do what the component does, and the benchmarks must leave no trace.
class EffectCheck {
 public:
  using Apply = std::function<std::int32_t(StatusOperations&)>;
  using Undo = std::function<void(StatusOperations&, std::int32_t)>;

  EffectCheck(BenchDatabase& database, std::string engine)
      : database_(database), engine_(std::move(engine)), initial_(database.Floor().Snapshot()) {}

  // `apply` makes the change on a side and returns what `undo` needs to
  // take it back on the same side.
  void Compare(const std::string& what, const Apply& apply, const Undo& undo) {
    StatusOperations* const sides[] = {&database_.Component(), &database_.Floor()};
    std::string after[2];
    bool restored = true;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::int32_t token = apply(*sides[i]);
      after[i] = database_.Floor().Snapshot();
      undo(*sides[i], token);
      restored = restored && database_.Floor().Snapshot() == initial_;
    }
    const bool same = after[0] == after[1];
    passed_ = passed_ && same && restored;
    std::cout << engine_ << ' ' << what << ": " << (same ? "same effect" : "DIFFERENT EFFECT")
              << ", " << (restored ? "table restored" : "TABLE NOT RESTORED") << '\n';
    if (!same) PrintFirstDifference(after[0], after[1]);
  }

  [[nodiscard]] bool Passed() const { return passed_; }

 private:
  static void PrintFirstDifference(const std::string& component, const std::string& floor) {
    std::istringstream a(component), b(floor);
    std::string line_a, line_b;
    while (true) {
      const bool more_a = static_cast<bool>(std::getline(a, line_a));
      const bool more_b = static_cast<bool>(std::getline(b, line_b));
      if (!more_a && !more_b) return;
      if (!more_a) line_a = "(no row)";
      if (!more_b) line_b = "(no row)";
      if (line_a != line_b) {
        std::cout << "  component: " << line_a << "\n  floor:     " << line_b << '\n';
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
  for (const auto& [what, status] :
       {std::pair{"Create in a group", in_group}, std::pair{"Create under a leaf", under_leaf}}) {
    check.Compare(
        what, [&](StatusOperations& side) { return side.CreateLeaf(status); }, delete_leaf);
  }
  for (const auto& [what, status] : {std::pair{"Delete from a group", in_group},
                                     std::pair{"Delete of an only child", under_leaf}}) {
    check.Compare(
        what,
        [&](StatusOperations& side) {
          side.DeleteLeaf(floor.CreateLeaf(status));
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
