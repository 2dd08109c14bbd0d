// One value of a status's column as a caller sees it: nothing (the
// database's NULL), a whole number, a decimal number or UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace fastatus {

class Value {
 public:
  using Held = std::variant<std::monostate, std::int64_t, double, std::string>;

  Value() = default;  // nothing
  Value(std::int64_t number) : held_(number) {}
  Value(std::int32_t number) : held_(std::int64_t{number}) {}
  Value(double number) : held_(number) {}
  Value(std::string text) : held_(std::move(text)) {}
  Value(const char* text) : held_(std::string(text)) {}

  [[nodiscard]] bool IsNull() const { return std::holds_alternative<std::monostate>(held_); }
  [[nodiscard]] const Held& Get() const { return held_; }
  // The value as text: empty for nothing, numbers as they print.
  [[nodiscard]] std::string ToText() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Held held_;
};

}  // namespace fastatus
