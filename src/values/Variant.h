// A VARIANT-like value: the form in which every value crosses a boundary of
// the component (column values, dictionary entries, parameters, results of
// outside components). Type codes are those of OLE Automation so that stored
// catalogues and callers can keep speaking them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "values/ErrorNumbers.h"

namespace fa {

// VARIANT type codes (VARTYPE).
enum VarType : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UI1 = 17,
  VT_I8 = 20,
  VT_ARRAY = 0x2000,
};

// Base of every object that a Variant can refer to (an automation object
// reference). Objects are shared; the last reference releases them.
class Object {
 public:
  virtual ~Object() = default;
};

class Variant;
using VariantArray = std::vector<Variant>;
using ByteArray = std::vector<std::uint8_t>;

// Currency: a 64-bit integer scaled by 10,000 (four decimal places).
struct Currency {
  std::int64_t scaled = 0;
  friend bool operator==(const Currency&, const Currency&) = default;
};

// Date: days since 1899-12-30, the fraction being the time of day.
struct Date {
  double days = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

class Variant {
 public:
  Variant() = default;  // VT_EMPTY
  Variant(Null) : value_(Null{}) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(Currency v) : value_(v) {}
  Variant(Date v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(bool v) : value_(v) {}
  Variant(std::uint8_t v) : value_(v) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(ByteArray v) : value_(std::move(v)) {}
  Variant(VariantArray v) : value_(std::make_shared<VariantArray>(std::move(v))) {}
  Variant(std::shared_ptr<Object> v) : value_(std::move(v)) {}

  static Variant MakeNull() { return Variant(Null{}); }
  // Makes the value `value` (one of the held kinds: an integer, a double,
  // a bool, ...) in place.
  template <typename T>
  void Set(T value) {
    value_ = std::move(value);
  }
  // Makes the value the text `text`, reusing the storage of a text held
  // before.
  void AssignText(std::string_view text) {
    if (auto* held = std::get_if<std::string>(&value_)) {
      held->assign(text);
    } else {
      value_.emplace<std::string>(text);
    }
  }

  // The VARIANT type code of the held value: VT_ARRAY|VT_UI1 (8209) for
  // bytes, VT_ARRAY|VT_VARIANT for arrays of values, VT_DISPATCH for objects.
  [[nodiscard]] VarType Type() const;

  [[nodiscard]] bool IsEmpty() const { return value_.index() == 0; }
  [[nodiscard]] bool IsNull() const { return std::holds_alternative<Null>(value_); }
  [[nodiscard]] bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  [[nodiscard]] bool IsText() const { return std::holds_alternative<std::string>(value_); }
  [[nodiscard]] bool IsObject() const {
    return std::holds_alternative<std::shared_ptr<Object>>(value_);
  }

  // Typed access. REQUIRES: the held value has that type (else
  // std::bad_variant_access).
  [[nodiscard]] const std::string& Text() const { return std::get<std::string>(value_); }
  [[nodiscard]] const ByteArray& Bytes() const { return std::get<ByteArray>(value_); }
  [[nodiscard]] const VariantArray& Array() const {
    return *std::get<std::shared_ptr<VariantArray>>(value_);
  }
  [[nodiscard]] const std::shared_ptr<Object>& ObjectRef() const {
    return std::get<std::shared_ptr<Object>>(value_);
  }
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> As() const {
    return IsObject() ? std::dynamic_pointer_cast<T>(ObjectRef()) : nullptr;
  }

  // Conversions through ChangeType; each raises ComError with
  // kErrDispTypeMismatch or kErrDispOverflow as the platform would.
  [[nodiscard]] std::int32_t ToInt32() const;
  [[nodiscard]] std::int64_t ToInt64() const;
  [[nodiscard]] double ToDouble() const;
  [[nodiscard]] bool ToBool() const;
  [[nodiscard]] std::string ToText() const;
  // ToText, but the empty text for an empty or null value: what a report or
  // an export shows for a value that is not there.
  [[nodiscard]] std::string ToTextOrEmpty() const;

  // The raw alternatives, for code that switches on the held value.
  using Storage = std::variant<std::monostate, Null, std::int16_t, std::int32_t, float, double,
                               Currency, Date, std::string, bool, std::uint8_t, std::int64_t,
                               ByteArray, std::shared_ptr<VariantArray>, std::shared_ptr<Object>>;
  [[nodiscard]] const Storage& Raw() const { return value_; }

  // Same type and same value; objects compare by identity, arrays element-wise.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  Storage value_;
};

// VariantChangeType with flags 0 and the en-US locale: converts `in` to
// `target` and stores the result in `out`. Returns kOk, or
// kErrDispTypeMismatch when the value has no form of that type,
// kErrDispOverflow when it does not fit, kErrDispBadVarType for a target
// that is no supported type. `out` is unchanged on failure.
// Rules kept from the platform: text to number accepts blanks around,
// thousands separators, a sign, decimals and an exponent, and rounds half to
// even; numbers to text give the shortest form that reads back (at most 15
// significant digits for doubles, 7 for floats), exponents as "1E+20";
// booleans convert to and from -1/0 ("True"/"False" are read but not
// written); empty converts to 0, the empty text or false; null converts
// only to null or empty; objects do not convert; any value converts to
// VT_EMPTY (the result is empty).
std::int32_t ChangeType(Variant& out, const Variant& in, VarType target);

// ChangeType that raises ComError (number = the failure code, source
// "Variant") instead of returning a code.
Variant ConvertTo(const Variant& in, VarType target);

}  // namespace fa
