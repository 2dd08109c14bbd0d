// The generic writer of one table. A caller names the table, hands over a
// dictionary of column values, describes the writable columns (name, ADO
// type, size, whether a value is required, a default) and then inserts,
// updates or deletes. Only described columns that the dictionary holds (the
// "present" fields) are written, in description order; each value is
// checked and converted against its description first (see CheckVariant)
// and travels as a statement parameter bound to a "?" marker. The only
// value ever written into statement text is an integer key, as digits.
//
// Table, column, parameter and key names come from the calling code, never
// from users; they are still refused unless they are plain identifiers
// ([A-Za-z_][A-Za-z0-9_]*), with ComError 5 from
// "OrvGL.CommandBuilder.<member>".
//
// A builder serves one caller's operation on one thread: InitClassDataEnv,
// Create, the descriptions (and for a filtered update or delete, Filter and
// DescribParam), then one or more statements. Descriptions only accumulate.
// Every statement runs through the builder's one command, and so on one
// connection.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ado/Command.h"
#include "ado/Connection.h"
#include "ado/HeldRows.h"
#include "data/CDataSource.h"
#include "data/FieldChecks.h"
#include "interfaces/PropertyDictionary.h"
#include "values/Variant.h"

namespace fa {

class ISystemProfile;

// One described column or filter parameter.
struct FieldInfo {
  std::string Name;
  std::int32_t DataType = 0;    // ADO type id as described
  std::int32_t Size = 0;        // text length or numeric precision; 0 or less: no limit
  std::int32_t ActualType = 0;  // from the catalogue; 0 when Size exceeds the type's maximum
  std::int32_t ActualSize = 0;  // size of the parameters bound to the column
  std::int32_t BindType = 0;    // ADO type of those parameters
  bool Required = false;        // fields only: a value must be present
  Variant Default;              // fields only: used on insert when required and absent
};

class CommandBuilder {
 public:
  // Starts with empty Fields and Params dictionaries.
  CommandBuilder();
  CommandBuilder(const CommandBuilder&) = delete;
  CommandBuilder& operator=(const CommandBuilder&) = delete;

  // The values to write, keyed by column name (without regard to case).
  // The checks write converted values back into it. Keys that name no
  // described field are neither tested nor written.
  std::shared_ptr<PropertyDictionary> Fields;
  // The values of the filter parameters, keyed by parameter name.
  std::shared_ptr<PropertyDictionary> Params;
  // The condition that ExecUpdate and ExecDelete put after " WHERE ", with
  // one "?" per described parameter in description order. Empty: no WHERE
  // clause, so every row is updated or deleted.
  std::string Filter;
  // Rows changed by the last statement that reports a count.
  std::int32_t RowsAffected = 0;

  // Gives the builder its data source: the type catalogue, the default
  // connection and the descriptor for the outside components. The data
  // source must outlive the builder. Call first.
  void InitClassDataEnv(const CDataSource& data_source);

  // Sets the table, takes a copy of `fields` (kept as it is when null; the
  // caller's dictionary is never changed) and makes a new command. The
  // command runs on `connection`, on a connection of its own opened from
  // `connect_string`, or, without either, on a new connection of the data
  // source. Descriptions, Params, Filter and RowsAffected stay. Raises
  // ComError 5 for a table name that is no plain identifier or a null
  // connection.
  void Create(std::string_view table_name, const std::shared_ptr<PropertyDictionary>& fields);
  void Create(std::string_view table_name, const std::shared_ptr<PropertyDictionary>& fields,
              std::shared_ptr<Connection> connection);
  void Create(std::string_view table_name, const std::shared_ptr<PropertyDictionary>& fields,
              const std::string& connect_string);

  // Adds a field (a name described twice gets two entries). The parameter
  // type and size of the column come from the data source's catalogue; a
  // size above the type's maximum is not refused here: the column's
  // parameters then go with type and size 0. A given `value` is stored
  // into Fields. Raises ComError 5 for a name that is no plain identifier,
  // and the catalogue's error for a type it does not know.
  void DescribField(std::string_view name, std::int32_t data_type, std::int32_t size, bool required,
                    std::optional<Variant> value = std::nullopt, Variant default_value = {});
  // The same for a filter parameter; a given `value` is stored into Params.
  void DescribParam(std::string_view name, std::int32_t data_type, std::int32_t size,
                    std::optional<Variant> value = std::nullopt);

  // Checks every present field with CheckVariant and stores the converted
  // value back. On insert (`create_new`) a required field that Fields lacks
  // gets its default unchecked, or raises kErrValueRequired from
  // "OrvGL.CommandBuilder.CheckFields" when it has none; on update it is
  // left alone. On error the fields before the failing one are converted
  // already and the rest are untouched.
  void CheckFields(bool create_new);

  // True when Fields holds a value, of any kind (null included), for at
  // least one described field.
  [[nodiscard]] bool IsFieldsDirty() const;

  // The command's timeout in seconds. The plain statements (ExecInsert,
  // ExecUpdate, ExecDelete, and so an auto-numbered ExecInsertObject) set
  // it to 0 (no limit) for the rest of the builder's life; the other
  // statements run under whatever it holds. REQUIRES: Create has run
  // (else ComError 5).
  [[nodiscard]] std::int32_t CommandTimeout() const;
  void SetCommandTimeout(std::int32_t new_value);

  // INSERT INTO <table> (<present fields>) VALUES (?,...). Returns false,
  // running nothing, when no field is present. Raises the checks' errors
  // before anything is written.
  bool ExecInsert();
  // UPDATE <table> SET <field>=?,... followed by a blank, then "  WHERE " and
  // Filter when Filter is set; the filter parameters are bound after the
  // fields. Returns false, running nothing, when no field is present.
  bool ExecUpdate();
  // DELETE FROM <table>, with " WHERE " and Filter when Filter is set. Runs
  // whether or not any field is present.
  void ExecDelete();

  // Inserts the present fields as a new row whose `key_fields` (a column
  // name, or an array of them; described fields) must not match an
  // existing row, and returns the row's key in `pk_field`. The key comes
  // from the database when the system setting Base/AutoNumbers is not 0
  // (then read back through the key fields), or else from the numbering
  // service (`seed` and `increment` are handed on), written first in the
  // column list. Returns 0 and sets RowsAffected to 0 when no field is
  // present. Raises kErrObjectExists from
  // "OrvGL.CommandBuilder.ExecInsertObject" for a duplicate, ComError 13
  // for a setting that is no number.
  std::int32_t ExecInsertObject(std::string_view pk_field, const Variant& key_fields,
                                std::int32_t seed, std::int32_t increment);
  // Asks now what ExecInsertObject with the same `pk_field` and
  // `key_fields` asks the database before it writes (whether the key
  // values are taken, and the setting Base/AutoNumbers), held to go out
  // with the caller's next statements. ExecInsertObject then reads the
  // answers and raises what it would have raised, in its own order; an
  // error of the value checks also waits for it. Fields must not change
  // in between.
  void HoldInsertChecks(std::string_view pk_field, const Variant& key_fields);
  // Asks now for the setting Base/AutoNumbers, held to go out with the
  // caller's next statements; the next HoldInsertChecks, HoldInsertObject
  // or ExecInsertObject uses its answer instead of asking again.
  void HoldAutoNumbersSetting();
  // HoldInsertChecks for a caller whose transaction rolls back on any error
  // it raises (a changing method's): when the setting held before is in
  // and asks for the database's keys, the insert and the reading of its key
  // are held as well, ahead of the checks' answers, so that everything goes
  // out in one exchange. ExecInsertObject then reads the answers and raises
  // what it would have raised, in its own order: a refused insert has
  // written nothing that outlives the transaction. Outside a transaction,
  // or before the setting's answer, it is HoldInsertChecks.
  void HoldInsertObject(std::string_view pk_field, const Variant& key_fields);
  // Updates the present fields of the row whose `pk_field` is `pk_value`.
  // Returns false, running nothing, when no field is present. Raises
  // kErrObjectNotFound from "OrvFA.CommandBuilder.ExecUpdateObject" when
  // there is no such row, and kErrObjectExists from
  // "OrvGL.CommandBuilder.ExecUpdateObject" when the update would give
  // another row's combination of `key_fields` values (tested only when
  // Fields holds one of the key fields).
  bool ExecUpdateObject(std::string_view pk_field, std::int32_t pk_value,
                        const Variant& key_fields);
  // ExecUpdateObject for a caller that does not read RowsAffected: its
  // UPDATE is held to go out with the caller's next statement instead of
  // waiting for its count, and a failure of it reaches whoever reads that
  // statement (see Session::Hold). RowsAffected stays as it was.
  bool HoldUpdateObject(std::string_view pk_field, std::int32_t pk_value,
                        const Variant& key_fields);
  // Asks now what ExecUpdateObject or HoldUpdateObject with the same
  // arguments asks before it writes (the row's key values, and with every
  // key field given, whether another row holds them), held to go out with
  // the caller's next statements; the update then reads the answers and
  // raises what it would have raised, in its own order (an error of the
  // value checks waits for it too). An update with other arguments asks
  // afresh. Fields must not change in between.
  void HoldUpdateChecks(std::string_view pk_field, std::int32_t pk_value,
                        const Variant& key_fields);
  // Deletes the row whose `pk_field` is `pk_value`. When
  // `raise_existence_error`, a count other than 1 raises
  // kErrObjectNotFound from "OrvGL.CommandBuilder.ExecDeleteObject" after
  // the delete has run; the caller's transaction decides its fate.
  void ExecDeleteObject(std::string_view pk_field, std::int32_t pk_value,
                        bool raise_existence_error);

  // What ran, for callers and tests: the statement last built by ExecInsert, ExecUpdate or
  // ExecDelete, and the text of the last statement that the command ran.
  [[nodiscard]] const std::string& StatementText() const { return statement_text_; }
  [[nodiscard]] std::string CommandText() const;

 private:
  enum class StatementKind { kInsert = 0, kUpdate = 1, kDelete = 2 };
  // A connection object, or a connection string to open one from.
  using ConnectionSetting = std::variant<std::shared_ptr<Connection>, std::string>;

  void Setup(std::string_view table_name, const std::shared_ptr<PropertyDictionary>& fields,
             ConnectionSetting connection);
  [[nodiscard]] FieldInfo Describe(std::string_view name, std::int32_t data_type, std::int32_t size,
                                   std::string_view member) const;
  // The entry of `name` (without regard to case) copied into `info`, which
  // is left as it came when there is none.
  void GetFieldInfo(std::string_view name, FieldInfo& info) const;

  // The setting Base/AutoNumbers, read by the system profile component:
  // its statement is held to go out with the key check, and Value raises
  // whatever asking for it raised.
  struct AutoNumbersSetting {
    std::shared_ptr<ISystemProfile> profile;
    std::optional<HeldRows> rows;
    std::exception_ptr failure;
    [[nodiscard]] Variant Value();
    // Whether the answer is in and asks for the database's keys; false for
    // an answer not yet in, or one that Value would raise on.
    [[nodiscard]] bool AnsweredAutoNumbers();
  };
  // What ExecInsertObject asks before it writes, until it reads it.
  struct InsertChecks {
    std::exception_ptr value_failure;  // the value checks' error; nothing else is asked then
    std::optional<HeldRows> existing;  // the key check
    AutoNumbersSetting setting;
    std::optional<HeldRows> inserted;  // the insert's key, when HoldInsertObject held it
  };

  // What ExecUpdateObject asks before it writes, until it reads it.
  struct UpdateChecks {
    // What they were asked for: an update of anything else asks afresh.
    std::string pk_field;
    std::int32_t pk_value;
    std::vector<std::string> keys;
    std::exception_ptr value_failure;  // the value checks' error; nothing else is asked then
    std::optional<HeldRows> found;     // the row's key values
    std::optional<HeldRows> other;     // another row with the given key values
  };

  bool ExecCommand();
  // CheckFields, its error kept to be raised in its turn (null when none).
  [[nodiscard]] std::exception_ptr FieldsFailure(bool create_new);
  [[nodiscard]] UpdateChecks AskUpdateChecks(std::string_view pk_field, std::int32_t pk_value,
                                             const std::vector<std::string>& keys);
  [[nodiscard]] InsertChecks AskInsertChecks(std::string_view pk_field,
                                             const std::vector<std::string>& keys);
  [[nodiscard]] AutoNumbersSetting AskAutoNumbersSetting() const;
  // The insert as ExecInsert builds it, held, and the reading of its new
  // key through the key fields.
  [[nodiscard]] HeldRows HoldInsertReadingKey(std::string_view pk_field,
                                              const std::vector<std::string>& keys);
  // The checks of an insert, held: HoldInsertChecks and HoldInsertObject.
  void HoldChecksOfInsert(std::string_view pk_field, const Variant& key_fields, bool with_insert);
  [[nodiscard]] std::int32_t TakeNextNumber(std::string& table_name, std::int32_t seed,
                                            std::int32_t increment) const;
  void PrepareCommand();
  void BuildStatement();
  // The command ready to run the statement BuildStatement makes.
  void BuildCommand();
  void AppendFieldNames(std::string& text) const;
  void AppendValueParams(std::string& text);
  void AppendSetList(std::string& text);
  void AppendKeyFieldList(std::string& text, const std::vector<std::string>& key_fields,
                          std::string_view separator) const;
  void AppendKeyConditions(std::string& text, const std::vector<std::string>& key_fields,
                           const PropertyDictionary& values, std::string_view separator);
  void AppendFilterParams();
  void ClearParameters();

  // "SELECT <pk> FROM <table> WHERE <key conditions>" with its key
  // parameters added.
  [[nodiscard]] std::string KeyQuery(std::string_view pk_field,
                                     const std::vector<std::string>& key_fields,
                                     const PropertyDictionary& values);
  void AddParameter(const std::string& name, std::int32_t type, std::int32_t size, Variant value);
  void AddFieldParameter(const FieldInfo& field);
  bool UpdateObject(std::string_view pk_field, std::int32_t pk_value, const Variant& key_fields,
                    bool hold);
  std::shared_ptr<Recordset> RunQuery(std::string text);
  // The same statement held until its rows are read (BoundCommand::HoldQuery).
  HeldRows HoldQuery(std::string text);
  void RunWithCount(std::string text);
  // The same statement held to go out with the next one; its count is not
  // told (HeldKind::kEffect).
  void HoldRun(std::string text);
  // Whether the setting asks for the database's own keys; a failure to
  // read it waits until `existing`, the key check before it, is read.
  [[nodiscard]] bool UseAutoNumbersAfter(HeldRows& existing, AutoNumbersSetting& setting,
                                         std::string_view member);
  void RefuseIfExists(HeldRows& existing, std::string_view member);

  [[nodiscard]] const CDataSource& DataSource(std::string_view member) const;
  Command& RequireCommand(std::string_view member) const;
  [[nodiscard]] bool IsPresent(const FieldInfo& field) const;
  PropertyDictionary& FieldValues();
  PropertyDictionary& ParamValues();

  ConnectionSetting connection_;
  std::shared_ptr<Command> command_;
  std::string table_name_;
  StatementKind statement_kind_ = StatementKind::kInsert;
  std::string statement_text_;
  std::vector<FieldInfo> fields_;
  std::vector<FieldInfo> params_;
  // Entries allocated in each list; the lists grow in steps, not by one.
  std::int32_t field_capacity_ = 0;
  std::int32_t param_capacity_ = 0;
  const CDataSource* data_source_ = nullptr;
  std::optional<InsertChecks> held_insert_checks_;
  std::optional<AutoNumbersSetting> held_setting_;
  std::optional<UpdateChecks> held_update_checks_;
};

}  // namespace fa
