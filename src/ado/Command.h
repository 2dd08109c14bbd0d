// An ADO-style command: one statement text with positional "?" parameters,
// run on the command's connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ado/Connection.h"
#include "ado/Recordset.h"

namespace fa {

class Parameter : public Object {
 public:
  Parameter(std::string name, std::int32_t type, std::int32_t direction, std::int32_t size,
            Variant value)
      : name_(std::move(name)),
        type_(type),
        direction_(direction),
        size_(size),
        value_(std::move(value)) {}
  [[nodiscard]] const std::string& Name() const { return name_; }
  [[nodiscard]] std::int32_t Type() const { return type_; }
  [[nodiscard]] std::int32_t Direction() const { return direction_; }
  [[nodiscard]] std::int32_t Size() const { return size_; }
  [[nodiscard]] const Variant& Value() const { return value_; }
  void SetValue(Variant value) { value_ = std::move(value); }

 private:
  std::string name_;
  std::int32_t type_;
  std::int32_t direction_;
  std::int32_t size_;
  Variant value_;
};

class Parameters {
 public:
  void Append(std::shared_ptr<Parameter> parameter) { items_.push_back(std::move(parameter)); }
  // Removes the parameter at `index` (0-based). Raises kErrAdoItemNotFound.
  void Delete(std::size_t index);
  [[nodiscard]] std::size_t Count() const { return items_.size(); }
  [[nodiscard]] const std::shared_ptr<Parameter>& Item(std::size_t index) const;
  [[nodiscard]] std::vector<BoundParameter> Bound() const;

 private:
  std::vector<std::shared_ptr<Parameter>> items_;
};

class Command : public Object {
 public:
  static std::shared_ptr<Command> Create();

  void SetActiveConnection(std::shared_ptr<Connection> connection);
  // Opens a connection of the command's own from the string.
  void SetActiveConnection(const std::string& connect_string);
  [[nodiscard]] const std::shared_ptr<Connection>& ActiveConnection() const { return connection_; }

  [[nodiscard]] std::int32_t CommandType() const { return command_type_; }
  void SetCommandType(std::int32_t type) { command_type_ = type; }
  [[nodiscard]] const std::string& CommandText() const { return text_; }
  void SetCommandText(std::string text) { text_ = std::move(text); }
  [[nodiscard]] std::int32_t CommandTimeout() const { return timeout_; }
  void SetCommandTimeout(std::int32_t seconds) { timeout_ = seconds; }

  [[nodiscard]] static std::shared_ptr<Parameter> CreateParameter(const std::string& name,
                                                                  std::int32_t type,
                                                                  std::int32_t direction,
                                                                  std::int32_t size,
                                                                  Variant value = {});
  Parameters& GetParameters() { return parameters_; }

  // Runs the command text with the appended parameters. With
  // `records_affected` the statement runs for its count and no recordset
  // comes back; without it the rows come back as a recordset with the
  // connection's cursor location. Raises the provider's error.
  std::shared_ptr<Recordset> Execute(std::int64_t* records_affected = nullptr,
                                     std::int32_t options = -1);
  // The command held until its answer is needed, as `kind` says (see
  // Session::Hold); its rows come from the answer (see HeldRows).
  std::shared_ptr<HeldAnswer> Hold(HeldKind kind);

 private:
  Command() = default;
  Connection& RequireConnection() const;

  std::shared_ptr<Connection> connection_;
  std::int32_t command_type_ = 1;  // adCmdText
  std::string text_;
  std::int32_t timeout_ = 30;
  Parameters parameters_;
};

}  // namespace fa
