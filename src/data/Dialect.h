// Statements that differ between database products, chosen by the product
// name that the provider reports. Every dialect gives the same effect.
#pragma once

#include <string>
#include <string_view>

namespace fa {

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

  [[nodiscard]] virtual std::string Name() const = 0;
  // The statement that sets a new connection's isolation level; empty when
  // the product needs none for that level.
  [[nodiscard]] virtual std::string IsolationStatement(bool read_uncommitted) const = 0;
  // The schema and seed script of the product.
  [[nodiscard]] virtual const char* SchemaScript() const = 0;
};

}  // namespace fa
