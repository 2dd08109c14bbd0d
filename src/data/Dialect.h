// Statements that differ between database products, chosen by the product
// name that the provider reports. Every dialect gives the same effect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ado/BoundStatement.h"
#include "values/Variant.h"

namespace fa {

// What one row of a code tree becomes when its subtree takes a new code.
struct RowRewrite {
  std::int32_t id = 0;
  std::int32_t parent_id = 0;
  std::int32_t level = 0;
  std::string number;
};

// A code change of one subtree of a code-tree table, worked out already:
// the dialect only has to write it.
struct SubtreeRenumbering {
  std::string table_name;  // a plain identifier, checked by the caller
  std::string old_number;
  std::string new_number;
  std::int32_t node_id = 0;  // the row that takes `new_number`
  std::int32_t root_parent_id = 0;
  std::int32_t root_level = 1;
  std::int32_t old_root_level = 1;  // the node's level before the change
  // Set for the tables that carry a mode: every rewritten row takes it.
  std::optional<std::int32_t> mode;
  // Every row of the subtree, the node first, in code order, with its new
  // parent id, level and code. The descendants are exactly the rows other
  // than the node whose code starts with `old_number` followed by ".".
  std::vector<RowRewrite> rewrites;
};

// The change one call makes to the status table, as its history records
// it: every entry the call's statements write carries it.
struct ChangeContext {
  // "repair" for the rows a repair mends; empty for a call whose entries
  // take the kind of each row's change (create, update, delete).
  std::string action;
  std::optional<std::int32_t> user_id;
  std::string time;  // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
  std::string machine_name;
  std::string ip_address;
};

class Dialect {
 public:
  virtual ~Dialect() = default;

  // The dialect of a product: "Microsoft SQL Server" gives Transact-SQL,
  // "PostgreSQL" and "SQLite" their own; any other product is spoken to in
  // Transact-SQL, the dialect the stored statements were written for.
  static const Dialect& ForProduct(std::string_view product_name);

  // The escape character of LIKE patterns, and the clause that names it;
  // every product takes the same.
  static constexpr char kLikeEscape = '!';
  static constexpr const char* kLikeEscapeClause = " ESCAPE '!'";
  // `text` with every LIKE pattern character ("%", "_", "[") and the escape
  // character itself escaped, so that it matches only itself.
  static std::string EscapeLike(std::string_view text);

  // A condition with two markers that holds exactly for the values of
  // `column` beginning with a prefix, bound as PrefixBounds(prefix) gives.
  // A range rather than LIKE: the column's index serves it even with the
  // prefix bound, and no character of the prefix is a pattern. Compares
  // bytes, so case and accents count as they do for "=".
  [[nodiscard]] virtual std::string PrefixCondition(std::string_view column) const;
  // The lower and upper bound for PrefixCondition: the prefix itself, and
  // the prefix with its last byte raised by one. REQUIRES: `prefix` is not
  // empty and does not end in byte 0xFF (a code prefix ends in ".").
  static std::pair<std::string, std::string> PrefixBounds(std::string_view prefix);

  // `text` between single quotes, each quote in it doubled: a literal that
  // reads back as `text` and cannot end early.
  static std::string QuotedLiteral(std::string_view text);

  [[nodiscard]] virtual std::string Name() const = 0;
  // The statement that sets a new connection's isolation level; empty when
  // the product needs none for that level.
  [[nodiscard]] virtual std::string IsolationStatement(bool read_uncommitted) const = 0;
  // The schema and seed script of the product.
  [[nodiscard]] virtual const char* SchemaScript() const = 0;

  // The statements, run in order on one connection, that give every row of
  // the subtree its rewrite: the node its new code, parent and level, each
  // descendant the new code followed by what its old code holds after the
  // node's old level of segments, its level shifted as the node's was, its
  // parent id kept.
  [[nodiscard]] virtual std::vector<BoundStatement> RenumberStatements(
      const SubtreeRenumbering& change) const = 0;
  // One batch that re-derives the whole table's tree from its codes: parent
  // id 0 for a code without "."; otherwise the id of the row whose code is
  // the text before the last "." (kept when there is no such row); leaf flag
  // 0 for a row that some row names as parent, 1 for any other. Rows with id
  // 0 keep their parent and leaf flag unless they have no ".".
  [[nodiscard]] virtual std::string RepairStatements(std::string_view table_name) const = 0;

  // The statement that a writing call runs first so that writers of the
  // table take turns, readers not held up; empty where the engine already
  // serializes writing transactions. REQUIRES: `table_name` is a plain
  // identifier.
  [[nodiscard]] virtual std::string WriteLockStatement(std::string_view /*table_name*/) const {
    return {};
  }

  // `query` (a SELECT with its ORDER BY) cut to its first `count` rows.
  [[nodiscard]] virtual std::string FirstRows(std::string_view query, std::int64_t count) const;

  // The statement that names `context` to the status table's history
  // triggers until the transaction ends or EndChangeStatement runs, with a
  // change id of its own, the next of the database's.
  [[nodiscard]] virtual BoundStatement ChangeStatement(const ChangeContext& context) const = 0;
  // The statement that ends what ChangeStatement named, run before the call
  // that named it ends: empty where the name lasts only as long as the
  // transaction and a later call's replaces it.
  [[nodiscard]] virtual std::string EndChangeStatement() const { return {}; }

  // Where a failed statement ends the whole transaction: `statement` writes
  // one t_OperationLog entry, never fails for the entry, and answers one row
  // with one truth value, whether it wrote it (markers: the user id, log
  // code, kind, description, machine name, IP address and descriptor);
  // `check` answers one row with one truth value, whether the database has
  // what `statement` needs (a schema written before it has not), and never
  // fails. Absent where the product has none: the log's writer then goes
  // back to a savepoint when the entry fails.
  struct SafeLogEntry {
    std::string statement;
    std::string check;
  };
  [[nodiscard]] virtual std::optional<SafeLogEntry> SafeLogEntryStatements() const {
    return std::nullopt;
  }

  // One statement that moves a table's key counter in t_KeyNumber on by
  // the increment, or creates it at the seed on the table's first request;
  // never two rows for one table, however many callers make their first
  // request at once. Markers: the table's name, the seed, the increment.
  [[nodiscard]] virtual std::string MoveKeyCounterStatement() const;

 protected:
  // The values of `context` in the order action, user, time, machine,
  // address: null where absent or empty.
  static std::vector<Variant> ChangeParameters(const ChangeContext& context);
  // The UPDATE, with bound values, that gives the node of `change` its new
  // code, parent, level and mode: the same in every product.
  static BoundStatement RenumberNodeStatement(const SubtreeRenumbering& change);
};

}  // namespace fa
