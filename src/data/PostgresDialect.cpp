#include "data/PostgresDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string PostgresDialect::IsolationStatement(bool read_uncommitted) const {
  // SET SESSION CHARACTERISTICS may run inside an open transaction (a
  // connection that joined one); PostgreSQL reads READ UNCOMMITTED as READ
  // COMMITTED.
  return read_uncommitted
             ? "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"
             : "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED";
}

// Byte order whatever the database's collation, served by the schema's
// index on the code under the same collation.
std::string PostgresDialect::PrefixCondition(std::string_view column) const {
  const std::string name = std::string(column) + " COLLATE \"C\"";
  return name + " >= ? AND " + name + " < ?";
}

const char* PostgresDialect::SchemaScript() const { return schema::k_postgresql; }

namespace {

// The history triggers write a statement's entries row by row unless the
// transaction's fastatus.change_rows is 'many': then one INSERT over the
// statement's transition tables writes them all, which costs more for one
// row and far less for a thousand. It may mark only a statement whose rows
// have no entry of the call's change yet: that INSERT does not merge.
Variant RowsMark(bool many) { return Variant(std::string(many ? "many" : "")); }

BoundStatement ManyRowsMark(bool many) {
  return {"SELECT set_config('fastatus.change_rows', ?, true)", {RowsMark(many)}};
}

}  // namespace

// Two set-based statements whatever the size of the subtree: the node by
// its id, then every descendant at once. A descendant keeps what follows
// the first `old_root_level` segments of its code; one with fewer segments
// than that keeps its whole code (an array slice past the end is empty,
// one starting before the first element starts at the first). Only the
// descendants' statement is marked as changing many rows: nothing of the
// call has changed them before it, and it leaves the node alone.
std::vector<BoundStatement> PostgresDialect::RenumberStatements(
    const SubtreeRenumbering& change) const {
  const std::int32_t levels = change.old_root_level;
  BoundStatement descendants{
      "UPDATE " + change.table_name +
          " SET FNumber = ? || '.' || CASE"
          " WHEN cardinality(string_to_array(FNumber, '.')) > ?"
          " THEN array_to_string((string_to_array(FNumber, '.'))[? + 1:], '.')"
          " ELSE FNumber END,"
          " FLevel = FLevel + ?",
      {Variant(change.new_number), Variant(levels), Variant(levels),
       Variant(change.root_level - change.old_root_level)}};
  if (change.mode) {
    descendants.text += ", FMode = ?";
    descendants.parameters.emplace_back(*change.mode);
  }
  const auto [lower, upper] = PrefixBounds(change.old_number + ".");
  descendants.text += " WHERE " + PrefixCondition("FNumber") + " AND FID <> ?";
  descendants.parameters.emplace_back(lower);
  descendants.parameters.emplace_back(upper);
  descendants.parameters.emplace_back(change.node_id);
  return {RenumberNodeStatement(change), ManyRowsMark(true), std::move(descendants),
          ManyRowsMark(false)};
}

// Each statement leaves alone the rows that are right already, so a change
// writes only what it changes. The tests are spelt "<> ... OR ... IS NULL"
// rather than IS DISTINCT FROM, which PostgreSQL evaluates far more slowly
// in a join filter; the leaf flags are found with one hashed list of parent
// ids instead of a semi-join and an anti-join.
std::string PostgresDialect::RepairStatements(std::string_view table_name) const {
  const std::string table(table_name);
  const std::string is_parent =
      "FID IN (SELECT FParentID FROM " + table + " WHERE FParentID IS NOT NULL)";
  return "UPDATE " + table +
         " SET FParentID = 0 WHERE strpos(FNumber, '.') = 0"
         " AND (FParentID <> 0 OR FParentID IS NULL);\n"
         "UPDATE " +
         table + " AS aa SET FParentID = bb.FID FROM " + table +
         " AS bb"
         " WHERE aa.FID <> 0 AND strpos(aa.FNumber, '.') > 0"
         " AND bb.FNumber = left(aa.FNumber, length(aa.FNumber) - strpos(reverse(aa.FNumber), '.'))"
         " AND (aa.FParentID <> bb.FID OR aa.FParentID IS NULL);\n"
         "UPDATE " +
         table + " SET FDetail = CASE WHEN " + is_parent +
         " THEN 0 ELSE 1 END"
         " WHERE FID <> 0 AND (FDetail IS NULL OR FDetail NOT IN (0, 1) OR (FDetail = 1) = (" +
         is_parent + "))";
}

// Settings local to the transaction (set_config's third argument), which
// the history triggers read through the fastatus_change_...() functions; an
// absent value is the empty text. No statement of the call is marked as
// changing many rows until the call says so.
BoundStatement PostgresDialect::ChangeStatement(const ChangeContext& context) const {
  std::vector<Variant> parameters;
  for (const Variant& value : ChangeParameters(context)) {
    parameters.push_back(Variant(value.IsNull() ? std::string() : value.ToText()));
  }
  parameters.push_back(RowsMark(false));
  return {
      "SELECT set_config('fastatus.change_id', nextval('fastatus_change_id')::text, true), "
      "set_config('fastatus.change_action', ?, true), "
      "set_config('fastatus.change_user', ?, true), "
      "set_config('fastatus.change_time', ?, true), "
      "set_config('fastatus.change_machine', ?, true), "
      "set_config('fastatus.change_ip', ?, true), "
      "set_config('fastatus.change_rows', ?, true)",
      std::move(parameters)};
}

}  // namespace fa
