/*
 * Selects the dialect object for a product and supplies the SQL pieces that dialects share.
 * Statement builders return text with "?" markers plus values in marker order, so text and
 * parameters must change together. The upsert, row limit and prefix range are defaults a dialect
 * can override.
 */
#include "data/Dialect.h"

#include "ado/ConnectionString.h"
#include "data/PostgresDialect.h"
#include "data/SqliteDialect.h"
#include "data/TransactSqlDialect.h"

namespace fa {

const Dialect& Dialect::ForProduct(std::string_view product_name) {
  static const TransactSqlDialect transact_sql;
  static const PostgresDialect postgres;
  static const SqliteDialect sqlite;
  if (EqualsIgnoreCase(product_name, "PostgreSQL")) return postgres;
  // Only the first six characters count, so a name with a version after "SQLite" matches too; a
  // shorter name is compared whole.
  if (EqualsIgnoreCase(product_name.substr(0, 6), "SQLite")) return sqlite;
  return transact_sql;
}

std::string Dialect::EscapeLike(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // The escape character is escaped as well: "5%!" becomes "5!%!!".
    if (c == '%' || c == '_' || c == '[' || c == kLikeEscape) escaped += kLikeEscape;
    escaped += c;
  }
  return escaped;
}

std::string Dialect::QuotedLiteral(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

BoundStatement Dialect::RenumberNodeStatement(const SubtreeRenumbering& change) {
  BoundStatement node{
      "UPDATE " + change.table_name + " SET FParentID = ?, FLevel = ?, FNumber = ?",
      {Variant(change.root_parent_id), Variant(change.root_level), Variant(change.new_number)}};
  // The mode's marker falls between the code and the id, so its value must be appended before
  // `node_id`.
  if (change.mode) {
    node.text += ", FMode = ?";
    node.parameters.emplace_back(*change.mode);
  }
  node.text += " WHERE FID = ?";
  node.parameters.emplace_back(change.node_id);
  return node;
}

std::string Dialect::PrefixCondition(std::string_view column) const {
  const std::string name(column);
  return name + " >= ? AND " + name + " < ?";
}

std::pair<std::string, std::string> Dialect::PrefixBounds(std::string_view prefix) {
  std::string upper(prefix);
  // "01." gives the bounds "01." and "01/", so "01.5" lies inside and "01" and "010" outside.
  upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
  return {std::string(prefix), std::move(upper)};
}

// PostgreSQL and SQLite both read this upsert.
std::string Dialect::MoveKeyCounterStatement() const {
  // With seed 1 and increment 5 the first call stores 1 and the second makes it 6; the increment
  // is unused on the first.
  return "INSERT INTO t_KeyNumber (FTableName, FNextNumber) VALUES (?, ?) "
         "ON CONFLICT (FTableName) DO UPDATE SET FNextNumber = t_KeyNumber.FNextNumber + ?";
}

std::vector<Variant> Dialect::ChangeParameters(const ChangeContext& context) {
  const auto text_or_null = [](const std::string& text) {
    return text.empty() ? Variant::MakeNull() : Variant(text);
  };
  // A user id of 0 is still bound as 0; only an absent one becomes null.
  return {text_or_null(context.action),
          context.user_id ? Variant(*context.user_id) : Variant::MakeNull(), Variant(context.time),
          text_or_null(context.machine_name), text_or_null(context.ip_address)};
}

std::string Dialect::FirstRows(std::string_view query, std::int64_t count) const {
  return std::string(query) + " LIMIT " + std::to_string(count);
}

}  // namespace fa
