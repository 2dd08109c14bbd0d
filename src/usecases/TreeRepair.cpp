/*
 * Repairs the tree in one transaction and reports the result. Repair locks the table, takes a
 * snapshot, runs the table-wide statements, reads the rows again, lets Mended compute the proper
 * fields in memory and writes the rows that still differ. The reported changes compare the first
 * snapshot with the mended rows, so they cover both stages of writing. A dry run does all the same
 * work and only leaves the transaction uncompleted.
 */
#include "usecases/TreeRepair.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

#include "ado/BoundCommand.h"
#include "data/Dialect.h"
#include "runtime/TransactionScope.h"
#include "services/PublicMethod.h"
#include "status/CodeTree.h"
#include "status/StatusTableLock.h"
#include "status/StatusUpdate.h"

namespace fa {

namespace {

constexpr PublicMethod kRepair{"OrvFa.TreeRepair.Repair", kRightModify, MethodKind::kChanging};
constexpr const char* kTable = "T_FAStatus";
// The status operations' own log code and kind: a repair is one more
// change to the same table.
constexpr const char* kLogCode = "C00203";
constexpr std::int32_t kLogKind = 5;

std::vector<TreeRow> ReadRows(const MethodCall& call) {
  // The query sets no order, so two reads may return the rows in different orders; Repair matches
  // them by id for that reason.
  const auto rows = BoundCommand(call.DataSource().Connection(),
                                 "select FID, FNumber, FLevel, FParentID, FDetail, FShortNumber "
                                 "from T_FAStatus where FID <> 0")
                        .Query();
  std::vector<TreeRow> read = TreeCheck::ReadRows(*rows);
  rows->Close();
  return read;
}

Variant TextOrNull(const std::optional<std::string>& text) {
  return text ? Variant(*text) : Variant::MakeNull();
}

// The columns in which `after` differs from `before`, in the preview's
// order of columns.
RowChange Difference(const TreeRow& before, const TreeRow& after) {
  RowChange change{after.id, after.number, {}, {}};
  // Adds to both lists or to neither, so entries at the same position belong to the same column,
  // and two empty lists mean an unchanged row.
  const auto compare = [&](const char* column, Variant old_value, Variant new_value) {
    if (old_value == new_value) return;
    change.before.emplace_back(column, std::move(old_value));
    change.after.emplace_back(column, std::move(new_value));
  };
  compare("FLevel", Variant(before.level), Variant(after.level));
  compare("FParentID", Variant(before.parent_id), Variant(after.parent_id));
  compare("FDetail", Variant(before.detail), Variant(after.detail));
  compare("FShortNumber", TextOrNull(before.short_number), TextOrNull(after.short_number));
  return change;
}

bool SameTreeFields(const TreeRow& a, const TreeRow& b) {
  return a.level == b.level && a.parent_id == b.parent_id && a.detail == b.detail &&
         a.short_number == b.short_number;
}

// Writes the tree fields of every row of `mended` that differ from `stored`
// (the same rows, in the same order).
void WriteMended(const MethodCall& call, const std::vector<TreeRow>& stored,
                 const std::vector<TreeRow>& mended) {
  BoundCommand command(call.DataSource().Connection(), std::string());
  for (std::size_t i = 0; i < mended.size(); ++i) {
    // Pairing by index works only because Mended keeps the order of the rows it is given.
    if (SameTreeFields(stored[i], mended[i])) continue;
    const TreeRow& row = mended[i];
    // One command serves all rows, and the binds must follow the order of the question marks.
    // Dereferencing the short code relies on Mended having set it in every row.
    command
        .Reset(
            "update T_FAStatus set FParentID = ?, FLevel = ?, FDetail = ?, FShortNumber = ? "
            "where FID = ?")
        .Bind(row.parent_id)
        .Bind(row.level)
        .Bind(row.detail)
        .Bind(*row.short_number)
        .Bind(row.id)
        .Run();
  }
}

TreeRepairResult Repair(const MethodCall& call) {
  // Comes before the first read, so that the snapshot, the computed values and the writes all rest
  // on the same state of the table.
  StatusTableLock::Hold(call.DataSource());
  call.BeginChange("repair");
  const auto connection = call.DataSource().Connection();
  const Dialect& dialect = CDataSource::DialectOf(*connection);
  const std::vector<TreeRow> before = ReadRows(call);
  // The table-wide statements mend most rows of a badly damaged tree at
  // once; the rows they leave are mended one by one.
  BoundCommand(connection, dialect.RepairStatements(kTable)).Run();
  // Mended must start from what the table-wide statements left; comparing with the first snapshot
  // would write rows that are already right.
  const std::vector<TreeRow> repaired = ReadRows(call);
  const std::vector<TreeRow> mended = TreeRepair::Mended(repaired);
  WriteMended(call, repaired, mended);

  TreeRepairResult result;
  std::unordered_map<std::int32_t, const TreeRow*> old_rows;
  for (const TreeRow& row : before) old_rows.emplace(row.id, &row);
  for (const TreeRow& row : mended) {
    // The lookup throws if a row was not in the first snapshot, so it depends on both reads
    // returning the same ids.
    RowChange change = Difference(*old_rows.at(row.id), row);
    if (!change.before.empty()) result.changes.push_back(std::move(change));
  }
  std::sort(result.changes.begin(), result.changes.end(),
            [](const RowChange& a, const RowChange& b) {
              return a.number != b.number ? a.number < b.number : a.id < b.id;
            });
  result.remaining = TreeCheck::Examine(mended);
  call.Log(
      kLogCode, kLogKind,
      call.Text("修复了使用状态树，修改的使用状态数:") + std::to_string(result.changes.size()));
  return result;
}

}  // namespace

TreeRepairResult TreeRepair::Run(const std::string& dsn, bool dry_run) {
  // Opened before the method runs, so that its writes and its log entry fall inside. An exception
  // leaves before Complete, just as a dry run skips it.
  TransactionScope scope;
  TreeRepairResult result =
      RunPublicMethod(kRepair, dsn, [](const MethodCall& call) { return Repair(call); });
  if (!dry_run) scope.Complete();
  return result;
}

std::vector<TreeRow> TreeRepair::Mended(const std::vector<TreeRow>& rows) {
  // In code order a parent code comes before every code beneath it, so a
  // parent's level is mended before its children's are derived from it.
  std::vector<std::size_t> order(rows.size());
  // Sorts positions instead of rows, which lets the result keep the order of the input.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rows[a].number != rows[b].number ? rows[a].number < rows[b].number
                                            : rows[a].id < rows[b].id;
  });
  std::vector<TreeRow> mended = rows;
  // Points into `mended`, so a lookup sees levels already corrected; the vector must not grow
  // while these pointers are in use.
  std::map<std::string, const TreeRow*> holders;  // the lowest FID of each code
  std::set<std::string> parent_numbers;
  for (const std::size_t i : order) {
    // Keeps the first row inserted for a code, which is the one with the lowest id because of the
    // sort above.
    holders.emplace(rows[i].number, &mended[i]);
    if (std::string parent = CodeTree::ParentNumber(rows[i].number); !parent.empty()) {
      parent_numbers.insert(std::move(parent));
    }
  }
  // Take a top row with id 5 and stored level 4, and a child with stored level 9. The top row
  // comes first and gets level 1, then the child gets parent id 5 and level 2.
  for (const std::size_t i : order) {
    TreeRow& row = mended[i];
    const std::string parent_number = CodeTree::ParentNumber(row.number);
    if (parent_number.empty()) {
      row.parent_id = 0;
      // A row whose parent code has no holder passes through unchanged here, and its children
      // build on its stored level: an orphan at level 3 puts them at 4.
      row.level = 1;
    } else if (const auto parent = holders.find(parent_number); parent != holders.end()) {
      row.parent_id = parent->second->id;
      row.level = parent->second->level + 1;
    }
    row.detail = parent_numbers.count(row.number) ? 0 : 1;
    row.short_number = StatusUpdate::GetShortNumber(row.number);
  }
  return mended;
}

}  // namespace fa
