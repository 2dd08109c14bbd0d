#include "data/CommandBuilder.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "interfaces/GlobalUtility.h"
#include "interfaces/ISystemProfile.h"
#include "interfaces/ITakeNumber.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/Transaction.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSourcePrefix = "OrvGL.CommandBuilder.";

std::string SourceOf(std::string_view member) { return kSourcePrefix + std::string(member); }

[[noreturn]] void RaiseMisuse(std::string_view member, const std::string& description) {
  throw ComError(kErrInvalidProcedureCall, SourceOf(member), description);
}

// Whether the setting Base/AutoNumbers asks for the database's own keys.
bool AsksForDatabaseKeys(const Variant& setting) {
  Variant number;
  if (ChangeType(number, GlobalUtility::IfNull(setting, Variant(0)), VT_R8) != kOk) {
    throw ComError(kErrTypeMismatch, SourceOf("ExecInsertObject"),
                   "Type mismatch: the setting Base/AutoNumbers is no number");
  }
  return number.ToDouble() != 0;
}

// The condition that finds the row, and the one that leaves it out.
std::string RowCondition(std::string_view pk_field, std::int32_t pk_value) {
  return std::string(pk_field) + "=" + std::to_string(pk_value);
}
std::string OtherRowCondition(std::string_view pk_field, std::int32_t pk_value) {
  return " AND " + std::string(pk_field) + "<>" + std::to_string(pk_value);
}

// Names are written into statement text, so only plain identifiers pass.
void RequireIdentifier(std::string_view name, std::string_view what, std::string_view member) {
  if (!IsPlainIdentifier(name)) {
    RaiseMisuse(member,
                "The " + std::string(what) + " '" + std::string(name) + "' is no plain identifier");
  }
}

// The names of `key_fields`: one name, or an array of at least one.
std::vector<std::string> KeyNames(const Variant& key_fields, std::string_view member) {
  // An empty array passes the loop and is refused after it, so callers can count on at least one
  // checked name, and a condition built from the list is never empty.
  std::vector<std::string> names;
  if (key_fields.IsText()) {
    names.push_back(key_fields.Text());
  } else if (key_fields.Type() == (VT_ARRAY | VT_VARIANT)) {
    for (const Variant& element : key_fields.Array()) {
      if (!element.IsText()) RaiseMisuse(member, "A key field name is no text");
      names.push_back(element.Text());
    }
  } else {
    RaiseMisuse(member, "The key fields are neither a name nor an array of names");
  }
  if (names.empty()) RaiseMisuse(member, "The key fields name no column");
  for (const std::string& name : names) RequireIdentifier(name, "key field", member);
  return names;
}

// Adds `entry` to `list`, growing the room in steps of an eighth of the
// count (at least 4, at most 1024) so that describing one column at a
// time does not reallocate every time.
void AddEntry(std::vector<FieldInfo>& list, std::int32_t& capacity, FieldInfo entry) {
  const auto count = static_cast<std::int32_t>(list.size()) + 1;
  if (count > capacity) {
    // With room for 4, the fifth entry gives count 5, step 4 and room for 8; with room for 80, the
    // 81st gives step 10 and room for 90.
    const std::int32_t step = std::clamp(count / 8, 4, 1024);
    capacity = std::max(capacity + step, count);
    list.reserve(static_cast<std::size_t>(capacity));
  }
  list.push_back(std::move(entry));
}

// Replaces the trailing "," of a list just appended.
void CloseList(std::string& text, char closing) { text.back() = closing; }

}  // namespace

CommandBuilder::CommandBuilder()
    : Fields(PropertyDictionary::Create()), Params(PropertyDictionary::Create()) {}

void CommandBuilder::InitClassDataEnv(const CDataSource& data_source) {
  // Only the address is kept, so the data source must outlive its use by this builder.
  data_source_ = &data_source;
}

void CommandBuilder::Create(std::string_view table_name,
                            const std::shared_ptr<PropertyDictionary>& fields) {
  // Setup checks the name too, but here a bad name has to be refused before the data source is
  // asked for its connection.
  RequireIdentifier(table_name, "table name", "Create");
  Setup(table_name, fields, DataSource("Create").Connection());
}

void CommandBuilder::Create(std::string_view table_name,
                            const std::shared_ptr<PropertyDictionary>& fields,
                            std::shared_ptr<Connection> connection) {
  if (!connection) RaiseMisuse("Create", "The connection given is no object");
  Setup(table_name, fields, std::move(connection));
}

void CommandBuilder::Create(std::string_view table_name,
                            const std::shared_ptr<PropertyDictionary>& fields,
                            const std::string& connect_string) {
  Setup(table_name, fields, connect_string);
}

void CommandBuilder::Setup(std::string_view table_name,
                           const std::shared_ptr<PropertyDictionary>& fields,
                           ConnectionSetting connection) {
  RequireIdentifier(table_name, "table name", "Create");
  table_name_ = table_name;
  // A clone is taken because CheckFields writes defaults and checked values into Fields, which
  // should not show up in the caller's dictionary. Without `fields`, the values already set stay.
  if (fields) Fields = fields->Clone();
  command_ = Command::Create();
  command_->SetCommandType(ado::adCmdText);
  // Only remembered here. The new command has no connection yet, so PrepareCommand applies this
  // setting when the first statement is made.
  connection_ = std::move(connection);
}

void CommandBuilder::DescribField(std::string_view name, std::int32_t data_type, std::int32_t size,
                                  bool required, std::optional<Variant> value,
                                  Variant default_value) {
  // Describe comes first because it can raise; the list and the values are then still unchanged.
  FieldInfo field = Describe(name, data_type, size, "DescribField");
  field.Required = required;
  field.Default = std::move(default_value);
  AddEntry(fields_, field_capacity_, std::move(field));
  // Without a value the column is described but stays out of statements, unless Fields gets a
  // value for it later or an insert fills in its default.
  if (value) FieldValues().SetValue(name, std::move(*value));
}

void CommandBuilder::DescribParam(std::string_view name, std::int32_t data_type, std::int32_t size,
                                  std::optional<Variant> value) {
  AddEntry(params_, param_capacity_, Describe(name, data_type, size, "DescribParam"));
  if (value) ParamValues().SetValue(name, std::move(*value));
}

FieldInfo CommandBuilder::Describe(std::string_view name, std::int32_t data_type, std::int32_t size,
                                   std::string_view member) const {
  RequireIdentifier(name, "name", member);
  FieldInfo info;
  info.Name = name;
  info.DataType = data_type;
  info.Size = size;
  std::int32_t scale = 0;  // the writer binds no scale of its own
  // GetActualType also fills ActualSize and BindType, the two that the parameters are later
  // created with. It belongs to the data source, so describing needs InitClassDataEnv even when
  // Create was given a connection.
  info.ActualType =
      DataSource(member).GetActualType(data_type, size, scale, info.ActualSize, info.BindType);
  return info;
}

bool CommandBuilder::IsFieldsDirty() const {
  // Values in Fields under names that were never described do not count, since no statement would
  // write them.
  return std::any_of(fields_.begin(), fields_.end(),
                     [this](const FieldInfo& field) { return IsPresent(field); });
}

bool CommandBuilder::IsPresent(const FieldInfo& field) const {
  return Fields && Fields->Lookup(field.Name);
}

// Checks the given values and, for an insert, completes the missing ones. With `create_new`, a
// required column without a value gets its default, or raises when the default is empty; an update
// leaves such a column alone, so the stored value stays.
void CommandBuilder::CheckFields(bool create_new) {
  PropertyDictionary& values = FieldValues();
  for (const FieldInfo& field : fields_) {
    Variant value;
    if (values.Lookup(field.Name, &value)) {
      CheckVariant(field.Name, value, GetVariantType(field.DataType), field.Size, field.Required);
      // Written back because the parameters are read from Fields later: what is bound is the value
      // as CheckVariant left it.
      values.SetValue(field.Name, std::move(value));
    } else if (create_new && field.Required) {
      if (field.Default.IsEmpty()) {
        throw ComError(kErrValueRequired, SourceOf("CheckFields"),
                       "No value for the required field '" + field.Name + "'");
      }
      // Once in Fields, the default makes the column present, so the insert lists it like a value
      // that was given.
      values.SetValue(field.Name, field.Default);
    }
  }
}

void CommandBuilder::GetFieldInfo(std::string_view name, FieldInfo& info) const {
  const auto found = std::find_if(fields_.begin(), fields_.end(), [name](const FieldInfo& field) {
    return EqualsIgnoreCase(field.Name, name);
  });
  // An unknown name leaves `info` as the caller set it up.
  if (found != fields_.end()) info = *found;
}

std::int32_t CommandBuilder::CommandTimeout() const {
  return RequireCommand("CommandTimeout").CommandTimeout();
}

void CommandBuilder::SetCommandTimeout(std::int32_t new_value) {
  RequireCommand("CommandTimeout").SetCommandTimeout(new_value);
}

std::string CommandBuilder::CommandText() const {
  // Asking for the text is allowed before Create and gives an empty string, unlike the timeout,
  // which raises.
  return command_ ? command_->CommandText() : std::string();
}

bool CommandBuilder::ExecInsert() {
  RequireCommand("ExecInsert");
  statement_kind_ = StatementKind::kInsert;
  return ExecCommand();
}

bool CommandBuilder::ExecUpdate() {
  RequireCommand("ExecUpdate");
  statement_kind_ = StatementKind::kUpdate;
  return ExecCommand();
}

void CommandBuilder::ExecDelete() {
  RequireCommand("ExecDelete");
  statement_kind_ = StatementKind::kDelete;
  // The result is ignored because ExecCommand returns false only for an insert or update without
  // values.
  ExecCommand();
}

bool CommandBuilder::ExecCommand() {
  if (statement_kind_ != StatementKind::kDelete) {
    // Nothing is sent in this case and RowsAffected keeps its earlier value. The test also
    // guarantees the statement at least one column.
    if (!IsFieldsDirty()) return false;
    CheckFields(statement_kind_ == StatementKind::kInsert);
  }
  BuildCommand();
  RunWithCount(statement_text_);
  return true;
}

void CommandBuilder::BuildCommand() {
  // Must precede BuildStatement, which appends parameters while it writes the text; clearing
  // afterwards would leave the "?" marks without values.
  PrepareCommand();
  BuildStatement();
  // In ADO a timeout of 0 waits without limit. It replaces whatever SetCommandTimeout set before.
  command_->SetCommandTimeout(0);
}

std::int32_t CommandBuilder::ExecInsertObject(std::string_view pk_field, const Variant& key_fields,
                                              std::int32_t seed, std::int32_t increment) {
  constexpr std::string_view kMember = "ExecInsertObject";
  RequireCommand(kMember);
  RequireIdentifier(pk_field, "key column", kMember);
  const std::vector<std::string> keys = KeyNames(key_fields, kMember);
  if (!IsFieldsDirty()) {
    RowsAffected = 0;
    return 0;
  }
  statement_kind_ = StatementKind::kInsert;
  // The key check, the setting, the insert and the reading of the new key
  // go out with as few waits as their answers allow; they are looked at in
  // this order.
  std::optional<InsertChecks> checks = std::exchange(held_insert_checks_, std::nullopt);
  if (!checks) checks = AskInsertChecks(pk_field, keys);
  if (checks->value_failure) std::rethrow_exception(checks->value_failure);

  if (UseAutoNumbersAfter(*checks->existing, checks->setting, kMember)) {
    HeldRows inserted =
        checks->inserted ? std::move(*checks->inserted) : HoldInsertReadingKey(pk_field, keys);
    const auto row = inserted.Get();
    // Read back, the row was written: the insert wrote it, and only it.
    RowsAffected = 1;
    const std::int32_t id = row->GetFields().Item(std::size_t{0}).Value().ToInt32();
    row->Close();
    return id;
  }

  const std::int32_t id = TakeNextNumber(table_name_, seed, increment);
  std::string text = "INSERT INTO " + table_name_ + " (" + std::string(pk_field) + ",";
  AppendFieldNames(text);
  CloseList(text, ')');
  text += " VALUES (" + std::to_string(id) + ",";
  AppendValueParams(text);
  CloseList(text, ')');
  RunWithCount(std::move(text));
  return id;
}

HeldRows CommandBuilder::HoldInsertReadingKey(std::string_view pk_field,
                                              const std::vector<std::string>& keys) {
  BuildCommand();
  HoldRun(statement_text_);
  ClearParameters();
  return HoldQuery(KeyQuery(pk_field, keys, FieldValues()));
}

void CommandBuilder::HoldInsertChecks(std::string_view pk_field, const Variant& key_fields) {
  HoldChecksOfInsert(pk_field, key_fields, false);
}

void CommandBuilder::HoldInsertObject(std::string_view pk_field, const Variant& key_fields) {
  HoldChecksOfInsert(pk_field, key_fields, Transaction::CurrentWork() != nullptr);
}

void CommandBuilder::HoldChecksOfInsert(std::string_view pk_field, const Variant& key_fields,
                                        bool with_insert) {
  constexpr std::string_view kMember = "ExecInsertObject";
  RequireCommand(kMember);
  RequireIdentifier(pk_field, "key column", kMember);
  const std::vector<std::string> keys = KeyNames(key_fields, kMember);
  if (!IsFieldsDirty()) return;
  statement_kind_ = StatementKind::kInsert;
  InsertChecks checks = AskInsertChecks(pk_field, keys);
  if (with_insert && !checks.value_failure && checks.setting.AnsweredAutoNumbers()) {
    checks.inserted = HoldInsertReadingKey(pk_field, keys);
  }
  held_insert_checks_ = std::move(checks);
}

void CommandBuilder::HoldAutoNumbersSetting() {
  RequireCommand("ExecInsertObject");
  PrepareCommand();
  held_setting_ = AskAutoNumbersSetting();
}

std::exception_ptr CommandBuilder::FieldsFailure(bool create_new) {
  try {
    CheckFields(create_new);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

CommandBuilder::InsertChecks CommandBuilder::AskInsertChecks(std::string_view pk_field,
                                                             const std::vector<std::string>& keys) {
  InsertChecks checks;
  checks.value_failure = FieldsFailure(true);
  if (checks.value_failure) return checks;
  PrepareCommand();
  checks.existing = HoldQuery(KeyQuery(pk_field, keys, FieldValues()));
  ClearParameters();
  checks.setting =
      held_setting_ ? *std::exchange(held_setting_, std::nullopt) : AskAutoNumbersSetting();
  return checks;
}

bool CommandBuilder::ExecUpdateObject(std::string_view pk_field, std::int32_t pk_value,
                                      const Variant& key_fields) {
  return UpdateObject(pk_field, pk_value, key_fields, false);
}

bool CommandBuilder::HoldUpdateObject(std::string_view pk_field, std::int32_t pk_value,
                                      const Variant& key_fields) {
  return UpdateObject(pk_field, pk_value, key_fields, true);
}

void CommandBuilder::HoldUpdateChecks(std::string_view pk_field, std::int32_t pk_value,
                                      const Variant& key_fields) {
  constexpr std::string_view kMember = "ExecUpdateObject";
  RequireCommand(kMember);
  RequireIdentifier(pk_field, "key column", kMember);
  const std::vector<std::string> keys = KeyNames(key_fields, kMember);
  if (!IsFieldsDirty()) return;
  statement_kind_ = StatementKind::kUpdate;
  held_update_checks_ = AskUpdateChecks(pk_field, pk_value, keys);
}

CommandBuilder::UpdateChecks CommandBuilder::AskUpdateChecks(std::string_view pk_field,
                                                             std::int32_t pk_value,
                                                             const std::vector<std::string>& keys) {
  UpdateChecks checks{std::string(pk_field), pk_value, keys, nullptr, std::nullopt, std::nullopt};
  checks.value_failure = FieldsFailure(false);
  if (checks.value_failure) return checks;
  PrepareCommand();
  std::string text = "SELECT ";
  AppendKeyFieldList(text, keys, ",");
  text += " FROM " + table_name_ + " WHERE " + RowCondition(pk_field, pk_value);
  checks.found = HoldQuery(std::move(text));
  // With every key value given, the search for another row holding them
  // needs nothing of the row: both reads go out together, and are looked
  // at in their order.
  const PropertyDictionary& values = FieldValues();
  if (std::all_of(keys.begin(), keys.end(),
                  [&](const std::string& key) { return values.Lookup(key); })) {
    checks.other =
        HoldQuery(KeyQuery(pk_field, keys, values) + OtherRowCondition(pk_field, pk_value));
    ClearParameters();
  }
  return checks;
}

bool CommandBuilder::UpdateObject(std::string_view pk_field, std::int32_t pk_value,
                                  const Variant& key_fields, bool hold) {
  constexpr std::string_view kMember = "ExecUpdateObject";
  RequireCommand(kMember);
  RequireIdentifier(pk_field, "key column", kMember);
  const std::vector<std::string> keys = KeyNames(key_fields, kMember);
  if (!IsFieldsDirty()) return false;
  statement_kind_ = StatementKind::kUpdate;
  std::optional<UpdateChecks> checks = std::exchange(held_update_checks_, std::nullopt);
  if (!checks || checks->pk_field != pk_field || checks->pk_value != pk_value ||
      checks->keys != keys) {
    checks = AskUpdateChecks(pk_field, pk_value, keys);
  }
  if (checks->value_failure) std::rethrow_exception(checks->value_failure);

  const PropertyDictionary& values = FieldValues();
  std::optional<HeldRows>& other = checks->other;
  const auto row = checks->found->Get();
  if (row->Eof()) {
    // This source names the product, not the library, as callers expect.
    throw ComError(kErrObjectNotFound, "OrvFA.CommandBuilder.ExecUpdateObject",
                   "No row has the key " + std::to_string(pk_value));
  }
  const std::vector<ColumnInfo>& columns = row->Columns();
  const bool changes_keys = std::any_of(columns.begin(), columns.end(),
                                        [&](const ColumnInfo& c) { return values.Lookup(c.name); });
  if (changes_keys) {
    if (!other) {
      // The key values that the row will have: the new ones where given,
      // the stored ones otherwise.
      PropertyDictionary key_values;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        Variant value;
        if (!values.Lookup(columns[i].name, &value)) value = row->CurrentRow()[i];
        key_values.SetValue(columns[i].name, std::move(value));
      }
      other =
          HoldQuery(KeyQuery(pk_field, keys, key_values) + OtherRowCondition(pk_field, pk_value));
      ClearParameters();
    }
    row->Close();
    const auto others = other->Get();
    if (!others->Eof()) {
      throw ComError(kErrObjectExists, SourceOf(kMember), "Another row has the same key values");
    }
    others->Close();
  } else {
    row->Close();
  }

  std::string text = "UPDATE " + table_name_ + " SET ";
  AppendSetList(text);
  CloseList(text, ' ');
  text += "WHERE " + RowCondition(pk_field, pk_value);
  if (hold) {
    HoldRun(std::move(text));
  } else {
    RunWithCount(std::move(text));
  }
  return true;
}

void CommandBuilder::ExecDeleteObject(std::string_view pk_field, std::int32_t pk_value,
                                      bool raise_existence_error) {
  constexpr std::string_view kMember = "ExecDeleteObject";
  RequireCommand(kMember);
  RequireIdentifier(pk_field, "key column", kMember);
  statement_kind_ = StatementKind::kDelete;
  PrepareCommand();
  // Filter plays no part here: the key alone selects the row.
  RunWithCount("DELETE FROM " + table_name_ + " WHERE " + std::string(pk_field) + "=" +
               std::to_string(pk_value));
  // The count is known only once the delete has run. Any count but 1 raises, none as well as
  // several.
  if (RowsAffected != 1 && raise_existence_error) {
    throw ComError(kErrObjectNotFound, SourceOf(kMember),
                   std::to_string(RowsAffected) + " rows had the key " + std::to_string(pk_value));
  }
}

bool CommandBuilder::UseAutoNumbersAfter(HeldRows& existing, AutoNumbersSetting& setting,
                                         std::string_view member) {
  bool auto_numbers = false;
  std::exception_ptr setting_failure;
  try {
    auto_numbers = AsksForDatabaseKeys(setting.Value());
  } catch (...) {
    setting_failure = std::current_exception();
  }
  RefuseIfExists(existing, member);
  if (setting_failure) std::rethrow_exception(setting_failure);
  return auto_numbers;
}

void CommandBuilder::RefuseIfExists(HeldRows& existing, std::string_view member) {
  const auto rows = existing.Get();
  if (!rows->Eof()) {
    throw ComError(kErrObjectExists, SourceOf(member),
                   "A row with the same key values exists already");
  }
  rows->Close();
}

// The setting is read by another component, whose statement goes out with
// the key check.
CommandBuilder::AutoNumbersSetting CommandBuilder::AskAutoNumbersSetting() const {
  AutoNumbersSetting setting;
  try {
    // The profile is kept with the rows because Value needs it again to interpret them.
    setting.profile =
        ComponentRegistry::Instance().CreateAs<ISystemProfile>(progid::kSystemProfile);
    setting.rows = BoundCommand(command_->ActiveConnection(),
                                setting.profile->ProfileQuery("Base", "AutoNumbers"))
                       .HoldQuery();
  } catch (...) {
    // Stored so that the key check, asked before it, can still report its own result first.
    setting.failure = std::current_exception();
  }
  return setting;
}

Variant CommandBuilder::AutoNumbersSetting::Value() {
  if (failure) std::rethrow_exception(failure);
  return profile->ProfileValueIn(*rows->Get());
}

bool CommandBuilder::AutoNumbersSetting::AnsweredAutoNumbers() {
  if (failure || !rows || !rows->HasRun()) return false;
  try {
    return AsksForDatabaseKeys(Value());
  } catch (const ComError&) {
    // Raised again, in its order, where ExecInsertObject reads the setting.
    return false;
  }
}

std::int32_t CommandBuilder::TakeNextNumber(std::string& table_name, std::int32_t seed,
                                            std::int32_t increment) const {
  const auto numbering = ComponentRegistry::Instance().CreateAs<ITakeNumber>(progid::kTakeNumber);
  // The numbering component gets the whole descriptor text rather than this command's connection,
  // so this path needs InitClassDataEnv even when Create was given a connection.
  return numbering
      ->GetNextNumber(DataSource("ExecInsertObject").ParseObject->PropsString(), table_name, seed,
                      increment)
      .ToInt32();
}

void CommandBuilder::PrepareCommand() {
  // The first statement fixes the connection; every later one of this
  // builder runs on the same one.
  if (!command_->ActiveConnection()) {
    // The setting is either a connection object or a connection string; the visit picks the
    // SetActiveConnection overload that fits.
    std::visit([this](const auto& setting) { command_->SetActiveConnection(setting); },
               connection_);
  }
  ClearParameters();
}

void CommandBuilder::BuildStatement() {
  std::string text;
  switch (statement_kind_) {
    case StatementKind::kInsert:
      text = "INSERT INTO " + table_name_ + " (";
      AppendFieldNames(text);
      // Relies on at least one present column, which ExecCommand has tested; without one, the
      // opening bracket would be overwritten instead of a comma.
      CloseList(text, ')');
      text += " VALUES (";
      AppendValueParams(text);
      CloseList(text, ')');
      break;
    case StatementKind::kUpdate:
      text = "UPDATE " + table_name_ + " SET ";
      AppendSetList(text);
      CloseList(text, ' ');
      break;
    case StatementKind::kDelete:
      text = "DELETE FROM " + table_name_;
      break;
  }
  // An insert has no WHERE. An update or delete with an empty Filter covers the whole table.
  if (statement_kind_ != StatementKind::kInsert && !Filter.empty()) {
    text += " WHERE " + Filter;
    // Comes after the SET list because parameters match by position: "UPDATE T SET A=?,B=? WHERE
    // C=?" needs the values of A, B and then C.
    AppendFilterParams();
  }
  statement_text_ = std::move(text);
}

void CommandBuilder::AppendFieldNames(std::string& text) const {
  for (const FieldInfo& field : fields_) {
    if (IsPresent(field)) text += field.Name + ",";
  }
}

void CommandBuilder::AppendValueParams(std::string& text) {
  // Same order and same test as AppendFieldNames, so the nth "?" belongs to the nth column name.
  for (const FieldInfo& field : fields_) {
    if (!IsPresent(field)) continue;
    text += "?,";
    AddFieldParameter(field);
  }
}

void CommandBuilder::AppendSetList(std::string& text) {
  for (const FieldInfo& field : fields_) {
    if (!IsPresent(field)) continue;
    text += field.Name + "=?,";
    AddFieldParameter(field);
  }
}

void CommandBuilder::AppendKeyFieldList(std::string& text,
                                        const std::vector<std::string>& key_fields,
                                        std::string_view separator) const {
  for (std::size_t i = 0; i < key_fields.size(); ++i) {
    if (i > 0) text += separator;
    text += key_fields[i];
  }
}

void CommandBuilder::AppendKeyConditions(std::string& text,
                                         const std::vector<std::string>& key_fields,
                                         const PropertyDictionary& values,
                                         std::string_view separator) {
  for (std::size_t i = 0; i < key_fields.size(); ++i) {
    const std::string& key = key_fields[i];
    if (i > 0) text += separator;
    text += key + "=?";
    // A name without a description binds with type and size 0; the value
    // decides how it travels.
    FieldInfo field;
    GetFieldInfo(key, field);
    // The name can stay empty because the "?" marks are matched by position.
    AddParameter("", field.BindType, field.ActualSize, values.Value(key));
  }
}

void CommandBuilder::AppendFilterParams() {
  // Every described parameter is bound, in the order of the DescribParam calls, so that order must
  // follow the "?" marks in Filter.
  for (const FieldInfo& param : params_) {
    AddParameter(param.Name, param.BindType, param.ActualSize, ParamValues().Value(param.Name));
  }
}

void CommandBuilder::ClearParameters() {
  Parameters& parameters = command_->GetParameters();
  while (parameters.Count() > 0) parameters.Delete(0);
}

std::string CommandBuilder::KeyQuery(std::string_view pk_field,
                                     const std::vector<std::string>& key_fields,
                                     const PropertyDictionary& values) {
  std::string text = "SELECT " + std::string(pk_field) + " FROM " + table_name_ + " WHERE ";
  // Adds the parameters to the command as a side effect: the returned text has to be held before
  // they are cleared or others are added.
  AppendKeyConditions(text, key_fields, values, " AND ");
  return text;
}

void CommandBuilder::AddParameter(const std::string& name, std::int32_t type, std::int32_t size,
                                  Variant value) {
  command_->GetParameters().Append(
      Command::CreateParameter(name, type, ado::adParamInput, size, std::move(value)));
}

void CommandBuilder::AddFieldParameter(const FieldInfo& field) {
  AddParameter(field.Name, field.BindType, field.ActualSize, FieldValues().Value(field.Name));
}

std::shared_ptr<Recordset> CommandBuilder::RunQuery(std::string text) {
  command_->SetCommandText(std::move(text));
  return command_->Execute(nullptr, -1);
}

HeldRows CommandBuilder::HoldQuery(std::string text) {
  command_->SetCommandText(std::move(text));
  // Returns without reading the answer; the caller gets the rows, or finds that there are none,
  // through Get.
  return HeldRows(command_->ActiveConnection(), command_->Hold(HeldKind::kRows));
}

void CommandBuilder::HoldRun(std::string text) {
  command_->SetCommandText(std::move(text));
  command_->Hold(HeldKind::kEffect);
}

void CommandBuilder::RunWithCount(std::string text) {
  command_->SetCommandText(std::move(text));
  std::int64_t affected = 0;
  command_->Execute(&affected, -1);
  RowsAffected = static_cast<std::int32_t>(affected);
}

const CDataSource& CommandBuilder::DataSource(std::string_view member) const {
  // The object can be missing altogether or not yet hold a parsed descriptor; each case gets its
  // own message under the calling member's name.
  if (data_source_ == nullptr) RaiseMisuse(member, "InitClassDataEnv has not been called");
  if (!data_source_->ParseObject) RaiseMisuse(member, "The data source has no descriptor");
  return *data_source_;
}

Command& CommandBuilder::RequireCommand(std::string_view member) const {
  if (!command_) RaiseMisuse(member, "Create has not been called");
  return *command_;
}

PropertyDictionary& CommandBuilder::FieldValues() {
  // Fields can be null, which IsPresent takes as having no values; here a dictionary is made so
  // that callers can read and write without a test.
  if (!Fields) Fields = PropertyDictionary::Create();
  return *Fields;
}

PropertyDictionary& CommandBuilder::ParamValues() {
  if (!Params) Params = PropertyDictionary::Create();
  return *Params;
}

}  // namespace fa
