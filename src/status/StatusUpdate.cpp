#include "status/StatusUpdate.h"

#include <optional>

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/Recordset.h"
#include "data/CommandBuilder.h"
#include "data/Dialect.h"
#include "data/ModuleState.h"
#include "services/PublicMethod.h"
#include "services/SystemProfileLookup.h"
#include "status/CardCounts.h"
#include "status/CodeFormat.h"
#include "status/CodeTree.h"
#include "status/StatusTableLock.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr PublicMethod kCreate{"OrvFa.StatusUpdate.Create", kRightCreate, MethodKind::kChanging};
constexpr PublicMethod kUpdate{"OrvFa.StatusUpdate.Update", kRightModify, MethodKind::kChanging};
constexpr PublicMethod kDelete{"OrvFa.StatusUpdate.Delete", kRightDelete, MethodKind::kChanging};

constexpr const char* kTable = "T_FAStatus";
constexpr const char* kLogCode = "C00203";
constexpr std::int32_t kLogKind = 5;
// Follows a malformed code in its refusal.
constexpr const char* kCodeRule =
    "。编码由以“.”分隔的一段或多段组成，每段不能为空，首尾不能有空白，也不能含有控制字符！";

// The fields of the writer, as described to the command builder.
struct FieldDescription {
  const char* name;
  std::int32_t type;
  std::int32_t size;
};
constexpr FieldDescription kFields[] = {
    {"FNumber", ado::adVarChar, 80},      {"FName", ado::adVarChar, 80},
    {"Flevel", ado::adInteger, 0},        {"FParentid", ado::adInteger, 0},
    {"FDetail", ado::adInteger, 0},       {"FWhetherDepr", ado::adInteger, 0},
    {"Fshortnumber", ado::adVarChar, 40},
};

// The text of a value for a message or a log line; nothing for null.
std::string TextOf(const Variant& value) {
  if (value.IsEmptyOrNull()) return {};
  try {
    return value.ToText();
  } catch (const ComError&) {
    return {};
  }
}

// The caller's code as text. A null code has no text: taking it for the
// empty code would store a status nobody asked for.
std::string CodeOf(const Variant& value) {
  if (value.IsNull()) {
    throw ComError(kErrInvalidUseOfNull, ModuleState::ErrorSource(), "Invalid use of Null");
  }
  return value.ToText();
}

std::int64_t FirstNumber(Recordset& rows) {
  return rows.GetFields().Item(std::size_t{0}).Value().ToInt64();
}

// Whether the database refused a second row with the same code: a unique
// violation that names the code's column or its index (every engine's
// message does). A clash on the key, or any other constraint, is not one.
bool IsCodeClash(const ComError& error) {
  const std::string& state = error.SqlState();
  const bool unique = state == "23505" ||
                      (state == "23000" && (ContainsIgnoreCase(error.Description(), "unique") ||
                                            ContainsIgnoreCase(error.Description(), "duplicate")));
  return unique && ContainsIgnoreCase(error.Description(), "FNumber");
}

// The columns that place a row in the tree. They follow from the code, so
// the component sets them; a caller's values for them are ignored.
bool IsTreeField(std::string_view key) {
  for (const char* tree_field : {"FLevel", "FParentID", "FDetail", "FShortNumber"}) {
    if (EqualsIgnoreCase(key, tree_field)) return true;
  }
  return false;
}

// The tree fields stay as stored, or as the renumbering set them; a moved
// status takes the last segment of its new code as its short code.
std::shared_ptr<PropertyDictionary> FieldsToWrite(const PropertyDictionary& prop,
                                                  const std::string& moved_to) {
  const auto fields = PropertyDictionary::Create();
  for (const auto& [key, value] : prop.Entries()) {
    if (!IsTreeField(key)) fields->SetValue(key, value);
  }
  if (!moved_to.empty()) {
    fields->SetValue("FShortNumber", Variant(StatusUpdate::GetShortNumber(moved_to)));
  }
  return fields;
}

// Where a status sits in the tree.
struct TreePlace {
  std::int32_t id;
  std::int32_t level;
};

// The work of the three changing methods, on one call's data source.
class StatusWriter {
 public:
  explicit StatusWriter(const MethodCall& call) : call_(call) {}

  std::int32_t Create(const PropertyDictionary& prop) const;
  void Update(std::int32_t id, const PropertyDictionary& prop) const;
  void Delete(std::int32_t status_id) const;

 private:
  [[nodiscard]] std::shared_ptr<Connection> Open() const { return call_.DataSource().Connection(); }
  // Takes the table's write lock and names the call's change for the
  // table's history.
  void LockStatusTable() const;
  // Refuses a new code that breaks the rule of codes, before anything is
  // written. Codes already stored are left as they are.
  void RefuseIfMalformed(const std::string& code) const;
  // A new code's test and its parent's row (none for a top-level code),
  // held to go out together; the test is looked at first.
  struct NewCodeChecks {
    HeldRows taken;
    std::optional<HeldRows> parent_row;
  };
  [[nodiscard]] NewCodeChecks HoldNewCodeChecks(const std::string& code) const;
  [[nodiscard]] HeldRows CountWithNumber(const std::string& number) const;
  [[nodiscard]] HeldRows FindStatusHeld(const std::string& number) const;
  [[nodiscard]] static std::optional<TreePlace> PlaceOf(Recordset& rows);
  void CheckStatusInUse(std::int32_t status_id) const;
  // The counts of the status's cards in every card table, held until read.
  [[nodiscard]] HeldRows CardCounts(std::int32_t status_id) const;
  void RefuseIfInUse(HeldRows& card_counts) const;
  // The rows whose code begins with `number` followed by "."; with
  // `or_child_of` other than 0, also those that name that id as parent (the
  // row with id 0 aside), which a damaged tree may hold. 0 names no parent:
  // it is what every top-level row holds.
  [[nodiscard]] HeldRows CountBeneath(const std::string& number,
                                      std::int32_t or_child_of = 0) const;
  [[nodiscard]] std::unique_ptr<CommandBuilder> PrepareCommandBuilder(
      const std::shared_ptr<PropertyDictionary>& fields) const;

  const MethodCall& call_;
};

void StatusWriter::LockStatusTable() const {
  StatusTableLock::Hold(call_.DataSource());
  call_.BeginChange();
}

void StatusWriter::RefuseIfMalformed(const std::string& code) const {
  if (CodeFormat::IsWellFormed(code)) return;
  throw ComError(kErrMalformedCode, ModuleState::ErrorSource(),
                 call_.Text("编码格式不正确：") + "'" + CodeFormat::Printable(code) + "'" +
                     call_.Text(kCodeRule))
      .WithKind(ErrorKind::kInvalidInput);
}

StatusWriter::NewCodeChecks StatusWriter::HoldNewCodeChecks(const std::string& code) const {
  NewCodeChecks checks{CountWithNumber(code), std::nullopt};
  if (const std::string parent = CodeTree::ParentNumber(code); !parent.empty()) {
    checks.parent_row = FindStatusHeld(parent);
  }
  return checks;
}

HeldRows StatusWriter::CountWithNumber(const std::string& number) const {
  return BoundCommand(Open(), std::string("select Count(*) from ") + kTable + " where FNumber = ?")
      .Bind(number)
      .HoldQuery();
}

HeldRows StatusWriter::FindStatusHeld(const std::string& number) const {
  return BoundCommand(Open(), "select FID, FLevel from T_FAStatus where Fnumber=?")
      .Bind(number)
      .HoldQuery();
}

std::optional<TreePlace> StatusWriter::PlaceOf(Recordset& rows) {
  if (rows.Eof()) return std::nullopt;
  return TreePlace{rows.GetFields().Item("FID").Value().ToInt32(),
                   rows.GetFields().Item("FLEVEL").Value().ToInt32()};
}

void StatusWriter::CheckStatusInUse(std::int32_t status_id) const {
  HeldRows counts = CardCounts(status_id);
  RefuseIfInUse(counts);
}

HeldRows StatusWriter::CardCounts(std::int32_t status_id) const {
  return HoldCardCounts(Open(), status_id);
}

// The first table that uses the status names itself in the refusal.
void StatusWriter::RefuseIfInUse(HeldRows& card_counts) const {
  const auto counts = card_counts.Get();
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) {
    if (counts->GetFields().Item(i).Value().ToInt64() > 0) {
      call_.Refuse(call_.Text("此使用状态类别在") + call_.Text(kCardTables[i].display_name) +
                       call_.Text("中被使用"),
                   ErrorKind::kConflict);
    }
  }
}

HeldRows StatusWriter::CountBeneath(const std::string& number, std::int32_t or_child_of) const {
  const auto [lower, upper] = Dialect::PrefixBounds(number + ".");
  const auto connection = Open();
  const std::string beneath = CDataSource::DialectOf(*connection).PrefixCondition("FNumber");
  BoundCommand command(
      connection, or_child_of != 0
                      ? "select Count(*) from t_FAStatus where FID <> 0 and (FParentID = ? or (" +
                            beneath + "))"
                      : "select Count(*) from t_FAStatus Where " + beneath);
  if (or_child_of != 0) command.Bind(or_child_of);
  return command.Bind(lower).Bind(upper).HoldQuery();
}

std::unique_ptr<CommandBuilder> StatusWriter::PrepareCommandBuilder(
    const std::shared_ptr<PropertyDictionary>& fields) const {
  auto builder = std::make_unique<CommandBuilder>();
  builder->InitClassDataEnv(call_.DataSource());
  builder->Create(kTable, fields);
  for (const FieldDescription& field : kFields) {
    builder->DescribField(field.name, field.type, field.size, false);
  }
  return builder;
}

std::int32_t StatusWriter::Create(const PropertyDictionary& prop) const {
  const std::string code = CodeOf(prop.Value("FNumber"));
  RefuseIfMalformed(code);
  LockStatusTable();
  // Translated only when refused: most creations never need it.
  const auto refuse_duplicate = [&] {
    call_.Refuse(call_.Text("编码为'") + code + call_.Text("'的使用状态已经存在！"),
                 ErrorKind::kConflict);
  };
  const auto builder = PrepareCommandBuilder(PropertyDictionary::Create());
  // Where the new key comes from is known with the code's test, so that the
  // insert can go out with the checks that follow it.
  builder->HoldAutoNumbersSetting();
  NewCodeChecks checks = HoldNewCodeChecks(code);
  if (FirstNumber(*checks.taken.Get()) > 0) refuse_duplicate();

  const std::string parent_number = CodeTree::ParentNumber(code);
  TreePlace parent{0, 0};
  std::optional<HeldRows> parent_cards;
  if (checks.parent_row) {
    const auto found = PlaceOf(*checks.parent_row->Get());
    if (!found)
      call_.Refuse(call_.Text("编码为'") + parent_number + call_.Text("'的上级使用状态没有找到！"),
                   ErrorKind::kConflict);
    parent = *found;
    parent_cards = CardCounts(parent.id);
  }

  // The builder holds a copy of the dictionary it was made with: the row's
  // values go into that copy.
  PropertyDictionary& values = *builder->Fields;
  values.SetValue("FNumber", Variant(code));
  values.SetValue("FName", prop.Value("FName"));
  values.SetValue("FLevel", Variant(parent.level + 1));
  values.SetValue("FParentID", Variant(parent.id));
  values.SetValue("FDetail", Variant(std::int32_t{1}));
  values.SetValue("FWhetherDepr", prop.Value("FWhetherDepr"));
  values.SetValue("FShortNumber", Variant(StatusUpdate::GetShortNumber(code)));
  // The new row's checks, the insert, the entry and the parent's flag go
  // out with the parent's card check, ahead of its answer; a refusal below
  // rolls them back with everything else.
  builder->HoldInsertObject("FID", Variant("FNumber"));
  call_.Log(kLogCode, kLogKind,
            call_.Text("新建使用状态:") + TextOf(prop.Value("FNumber")) + "-" +
                TextOf(prop.Value("FName")));
  if (parent_cards) {
    BoundCommand(Open(), "update T_FaStatus set FDetail=0 where Fid=?").Bind(parent.id).HoldRun();
    RefuseIfInUse(*parent_cards);
  }
  std::int32_t new_id = 0;
  try {
    new_id = builder->ExecInsertObject("FID", Variant("FNumber"), 1, 1);
  } catch (const ComError& error) {
    // Another caller inserted the code after our test: the unique index
    // refuses ours, which is the same duplicate as the test reports.
    if (IsCodeClash(error)) refuse_duplicate();
    throw;
  }
  return new_id;
}

void StatusWriter::Update(std::int32_t id, const PropertyDictionary& prop) const {
  if (id == 0) call_.Refuse(call_.Text("ID=0，ID错误"), ErrorKind::kInvalidInput);
  if (!prop.Lookup("FNumber")) {
    call_.Refuse(call_.Text("修改使用状态时必须提供编码(FNumber)！"), ErrorKind::kInvalidInput);
  }
  LockStatusTable();
  HeldRows row =
      BoundCommand(Open(), "select * from T_FAStatus where FId = ?").Bind(id).HoldQuery();
  // The setting goes out with the row, and is looked at after it.
  HeldSystemProfile setting(call_.DataSource(), "ChangeBaseDataNumber", "FA");
  // So do a rename's writer and its key checks, on the guess that the code
  // stays: a code change asks them again after its renumbering. A code
  // that breaks the rule is refused first, and never sent ahead.
  const Variant identity(
      VariantArray{Variant("FNumber"), Variant("FName"), Variant("FWhetherDepr")});
  std::unique_ptr<CommandBuilder> builder = PrepareCommandBuilder(FieldsToWrite(prop, {}));
  const std::string new_number = CodeOf(prop.Value("FNumber"));
  if (CodeFormat::IsWellFormed(new_number)) builder->HoldUpdateChecks("FID", id, identity);
  const auto current = row.Get();
  if (current->Eof()) {
    call_.Refuse("ID=" + std::to_string(id) + call_.Text("的使用状态没有找到!"),
                 ErrorKind::kNotFound);
  }
  const std::string current_number = TextOf(current->GetFields().Item("FNUMBER").Value());
  const std::string log_name =
      current_number + "-" + TextOf(current->GetFields().Item("FNAME").Value());

  Variant allowed;
  if (ChangeType(allowed, setting.Value(), VT_BOOL) != kOk) {
    throw ComError(kErrTypeMismatch, ModuleState::ErrorSource(),
                   "Type mismatch: the setting FA/ChangeBaseDataNumber is no truth value");
  }
  const bool code_changes = current_number != new_number;
  if (code_changes) {
    RefuseIfMalformed(new_number);
    if (!allowed.ToBool()) {
      call_.Refuse(call_.Text("系统不允许修改使用状态编码！"), ErrorKind::kConflict);
    }
    NewCodeChecks checks = HoldNewCodeChecks(new_number);
    if (FirstNumber(*checks.taken.Get()) > 0) {
      call_.Refuse(call_.Text("编码为'") + new_number + call_.Text("'的使用状态已经存在!"),
                   ErrorKind::kConflict);
    }
    if (checks.parent_row) {
      if (const auto parent = PlaceOf(*checks.parent_row->Get())) CheckStatusInUse(parent->id);
    }
    CodeTree::RenumberSubtree(call_.DataSource(), "t_FaStatus", current_number, new_number,
                              ModuleState::ErrorSource());
  }

  if (code_changes) builder = PrepareCommandBuilder(FieldsToWrite(prop, new_number));
  // Its count is not needed: the update goes out with the log entry.
  builder->HoldUpdateObject("FID", id, identity);
  call_.Log(kLogCode, kLogKind, call_.Text("修改使用状态:") + log_name);
}

// The statements go out in as few exchanges with the server as their
// answers allow (see BoundCommand::HoldQuery); the checks read them in
// their order, and a refusal rolls back whatever went out after it.
void StatusWriter::Delete(std::int32_t status_id) const {
  LockStatusTable();
  const std::string id_text = std::to_string(status_id);
  HeldRows found =
      BoundCommand(Open(), "select FId,FNumber,Fname,FparentId from t_FAStatus where FID = ?")
          .Bind(status_id)
          .HoldQuery();
  HeldRows card_counts = CardCounts(status_id);
  const auto row = found.Get();
  if (row->Eof()) {
    call_.Refuse("ID=" + id_text + call_.Text("的使用状态没有找到!"), ErrorKind::kNotFound);
  }
  const std::string number = TextOf(row->GetFields().Item("FNUMBER").Value());
  const std::string log_name = number + "-" + TextOf(row->GetFields().Item("FNAME").Value());
  const std::int32_t parent_id = row->GetFields().Item("FPARENTID").Value().ToInt32();
  const std::string parent_number = CodeTree::ParentNumber(number);
  row->Close();
  RefuseIfInUse(card_counts);

  HeldRows beneath = CountBeneath(number, status_id);
  BoundCommand(Open(), "delete from t_FAStatus where FID = ?").Bind(status_id).HoldRun();
  std::optional<HeldRows> siblings;
  if (!parent_number.empty()) siblings = CountBeneath(parent_number);
  // The entry goes out with the statements above, in their exchange; a
  // refusal below rolls it back with them.
  call_.Log(kLogCode, kLogKind, call_.Text("删除了使用状态:") + log_name);
  // Statuses beneath would be left with a parent that no longer exists.
  if (FirstNumber(*beneath.Get()) > 0) {
    call_.Refuse(
        call_.Text("编码为'") + number + call_.Text("'的使用状态下还有下级使用状态，不能删除！"),
        ErrorKind::kConflict);
  }
  if (siblings && FirstNumber(*siblings->Get()) == 0) {
    BoundCommand(Open(), "update T_FAStatus set Fdetail=1 where FId=?").Bind(parent_id).HoldRun();
  }
}

}  // namespace

std::string StatusUpdate::GetShortNumber(std::string_view number) {
  const std::string_view trimmed = TrimBlanks(number);
  const std::size_t dot = trimmed.rfind('.');
  return std::string(dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1));
}

std::int32_t StatusUpdate::Create(const std::string& dsn, const PropertyDictionary& prop) {
  return RunPublicMethod(kCreate, dsn,
                         [&](const MethodCall& call) { return StatusWriter(call).Create(prop); });
}

void StatusUpdate::Update(const std::string& dsn, std::int32_t id, const PropertyDictionary& prop) {
  RunPublicMethod(kUpdate, dsn,
                  [&](const MethodCall& call) { StatusWriter(call).Update(id, prop); });
}

void StatusUpdate::Delete(const std::string& dsn, std::int32_t status_id) {
  RunPublicMethod(kDelete, dsn,
                  [&](const MethodCall& call) { StatusWriter(call).Delete(status_id); });
}

}  // namespace fa
