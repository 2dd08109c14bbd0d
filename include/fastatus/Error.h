// The one error every call raises: the number, the source and the
// description in the caller's language, and the database's SQLSTATE when
// the database refused.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace fastatus {

class Error : public std::runtime_error {
 public:
  Error(std::int32_t number, std::string source, const std::string& description,
        std::string sql_state = {})
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        sql_state_(std::move(sql_state)) {}

  // A rule's refusal is 5 (not found, the code exists, a card uses it, ...);
  // a missing right, a value that does not fit and the database's own
  // failures have numbers of their own.
  [[nodiscard]] std::int32_t Number() const { return number_; }
  [[nodiscard]] const std::string& Source() const { return source_; }
  [[nodiscard]] std::string Description() const { return what(); }
  [[nodiscard]] const std::string& SqlState() const { return sql_state_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string sql_state_;
};

}  // namespace fastatus
