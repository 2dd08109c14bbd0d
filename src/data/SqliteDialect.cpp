#include "data/SqliteDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string SqliteDialect::IsolationStatement(bool /*read_uncommitted*/) const {
  // A connection in WAL mode reads only committed data, and dirty reads
  // exist only between connections of one shared cache, which the provider
  // never uses: both levels need no statement.
  return {};
}

const char* SqliteDialect::SchemaScript() const { return schema::k_sqlite; }

// Two set-based statements whatever the size of the subtree: the node by
// its id, then every descendant at once. SQLite has no function that splits
// a text, so a recursive query cuts one segment at a time from each
// descendant's code until `old_root_level` are gone or no "." is left; a
// code that runs out of segments first is kept whole.
std::vector<BoundStatement> SqliteDialect::RenumberStatements(
    const SubtreeRenumbering& change) const {
  const std::int32_t levels = change.old_root_level;
  BoundStatement descendants{
      "UPDATE " + change.table_name + " SET FNumber = ? || '.' || cut.rest, FLevel = FLevel + ?",
      {Variant(change.new_number), Variant(change.root_level - change.old_root_level)}};
  if (change.mode) {
    descendants.text += ", FMode = ?";
    descendants.parameters.emplace_back(*change.mode);
  }
  descendants.text +=
      " FROM (WITH RECURSIVE steps(fid, number, rest, k) AS ("
      " SELECT FID, FNumber, FNumber, 0 FROM " +
      change.table_name + " WHERE " + PrefixCondition("FNumber") +
      " AND FID <> ?"
      " UNION ALL"
      " SELECT fid, number, substr(rest, instr(rest, '.') + 1), k + 1 FROM steps"
      " WHERE k < ? AND instr(rest, '.') > 0)"
      " SELECT fid, CASE WHEN k >= ? THEN rest ELSE number END AS rest FROM steps"
      " WHERE k >= ? OR instr(rest, '.') = 0) AS cut"
      " WHERE " +
      change.table_name + ".FID = cut.fid";
  const auto [lower, upper] = PrefixBounds(change.old_number + ".");
  for (Variant value : {Variant(lower), Variant(upper), Variant(change.node_id), Variant(levels),
                        Variant(levels), Variant(levels)}) {
    descendants.parameters.push_back(std::move(value));
  }
  return {RenumberNodeStatement(change), std::move(descendants)};
}

// The parent's code is what rtrim leaves when told to strip every
// character of the code but ".", less that last ".". Each statement leaves
// alone the rows that are right already.
std::string SqliteDialect::RepairStatements(std::string_view table_name) const {
  const std::string table(table_name);
  const std::string has_child =
      "EXISTS (SELECT 1 FROM " + table + " AS child WHERE child.FParentID = t1.FID)";
  return "UPDATE " + table +
         " SET FParentID = 0 WHERE instr(FNumber, '.') = 0 AND FParentID IS NOT 0;\n"
         "UPDATE " +
         table + " SET FParentID = bb.FID FROM " + table + " AS bb WHERE " + table +
         ".FID <> 0 AND instr(" + table + ".FNumber, '.') > 0 AND bb.FNumber = substr(" + table +
         ".FNumber, 1, length(rtrim(" + table + ".FNumber, replace(" + table +
         ".FNumber, '.', ''))) - 1) AND " + table +
         ".FParentID IS NOT bb.FID;\n"
         "UPDATE " +
         table + " AS t1 SET FDetail = 0 WHERE t1.FID <> 0 AND t1.FDetail IS NOT 0 AND " +
         has_child + ";\nUPDATE " + table +
         " AS t1 SET FDetail = 1 WHERE t1.FID <> 0 AND t1.FDetail IS NOT 1 AND NOT " + has_child;
}

// The next change id is one past the newest entry's that has one: writers
// take turns on SQLite, so each call's id is one past the call's before it,
// the highest the history holds, and no other call can take the same one.
// The newest entry is the last by FID, found without an index on FChangeID.
BoundStatement SqliteDialect::ChangeStatement(const ChangeContext& context) const {
  return {
      "INSERT OR REPLACE INTO t_FAStatusChange "
      "(FSlot, FChangeID, FAction, FUserID, FTime, FMachineName, FIP) "
      "SELECT 1, COALESCE((SELECT FChangeID FROM t_FAStatusHistory "
      "WHERE FChangeID IS NOT NULL ORDER BY FID DESC LIMIT 1), 0) + 1, ?, ?, ?, ?, ?",
      ChangeParameters(context)};
}

std::string SqliteDialect::EndChangeStatement() const { return "DELETE FROM t_FAStatusChange"; }

}  // namespace fa
