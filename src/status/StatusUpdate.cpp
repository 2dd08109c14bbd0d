#include "status/StatusUpdate.h"

#include "data/Dialect.h"
#include "data/ModuleState.h"
#include "platform/AdoConstants.h"
#include "platform/Command.h"
#include "platform/ConnectionString.h"
#include "platform/Recordset.h"
#include "platform/Text.h"
#include "services/AccessCheck.h"
#include "services/CallFrame.h"
#include "services/Localization.h"
#include "services/OperationLog.h"
#include "services/SystemProfileLookup.h"
#include "status/BoundCommand.h"
#include "status/CodeTree.h"

namespace fa {

namespace {

const std::string kClass = "OrvFa.StatusUpdate";
constexpr const char* kTable = "T_FAStatus";
constexpr const char* kLogCode = "C00203";
constexpr std::int32_t kLogKind = 5;

// The card tables that may refer to a status, with their display names, in
// the order they are searched.
constexpr std::pair<const char*, const char*> kCardTables[] = {
    {"T_FaCard", "卡片基本信息表"},
    {"T_FaBalCard", "卡片状况表"},
};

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

}  // namespace

StatusUpdate::~StatusUpdate() {
  data_source_.reset();
  parser_.reset();
}

std::string StatusUpdate::GetShortNumber(std::string_view number) {
  const std::string_view trimmed = TrimBlanks(number);
  const std::size_t dot = trimmed.rfind('.');
  return std::string(dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1));
}

void StatusUpdate::InitDataSource(const std::string& dsn) {
  parser_ = std::make_shared<CParse>();
  parser_->ParseString(dsn);
  data_source_ = std::make_unique<CDataSource>();
  data_source_->ParseObject = parser_;
}

std::string StatusUpdate::Text(std::string_view key) const {
  return LocalizeText(key, parser_->LanguageID());
}

void StatusUpdate::Raise(const std::string& description) const {
  throw ComError(kErrInvalidProcedureCall, ModuleState::ErrorSource(), description);
}

void StatusUpdate::LockStatusTable() const {
  const auto connection = data_source_->Connection();
  const std::string lock = CDataSource::DialectOf(*connection).WriteLockStatement(kTable);
  if (!lock.empty()) connection->Execute(lock);
}

bool StatusUpdate::NumberExists(const std::string& number) const {
  const auto command =
      TextCommand(data_source_->Connection(),
                  std::string("select Count(*) from ") + kTable + " where FNumber = ?");
  Bind(*command, number);
  return FirstNumber(*command->Execute()) > 0;
}

std::optional<StatusUpdate::TreePlace> StatusUpdate::FindStatus(const std::string& number) const {
  const auto command =
      TextCommand(data_source_->Connection(), "select FID, FLevel from T_FAStatus where Fnumber=?");
  Bind(*command, number);
  const auto rows = command->Execute();
  if (rows->Eof()) return std::nullopt;
  return TreePlace{rows->GetFields().Item("FID").Value().ToInt32(),
                   rows->GetFields().Item("FLEVEL").Value().ToInt32()};
}

void StatusUpdate::CheckParentInUse(const std::string& parent_number) const {
  if (const auto parent = FindStatus(parent_number)) CheckStatusInUse(parent->id);
}

// One statement counts the status's cards in every card table; the first
// table that uses it names itself in the refusal.
void StatusUpdate::CheckStatusInUse(std::int32_t status_id) const {
  std::string text = "Select ";
  for (const auto& [table, display_name] : kCardTables) {
    if (text.size() > 7) text += ", ";
    text += std::string("(Select Count(*) from ") + table + " Where FStatusId=?)";
  }
  const auto command = TextCommand(data_source_->Connection(), std::move(text));
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) Bind(*command, status_id);
  const auto counts = command->Execute();
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) {
    if (counts->GetFields().Item(i).Value().ToInt64() > 0) {
      Raise(Text("此使用状态类别在") + Text(kCardTables[i].second) + Text("中被使用"));
    }
  }
}

std::int64_t StatusUpdate::CountBeneath(const std::string& number,
                                        std::optional<std::int32_t> or_child_of) const {
  const auto [lower, upper] = Dialect::PrefixBounds(number + ".");
  const auto connection = data_source_->Connection();
  const std::string beneath = CDataSource::DialectOf(*connection).PrefixCondition("FNumber");
  const auto command = TextCommand(
      connection, or_child_of
                      ? "select Count(*) from t_FAStatus where FID <> 0 and (FParentID = ? or (" +
                            beneath + "))"
                      : "select Count(*) from t_FAStatus Where " + beneath);
  if (or_child_of) Bind(*command, *or_child_of);
  Bind(*command, lower);
  Bind(*command, upper);
  return FirstNumber(*command->Execute());
}

std::unique_ptr<CommandBuilder> StatusUpdate::PrepareCommandBuilder(
    const std::shared_ptr<PropertyDictionary>& fields) const {
  auto builder = std::make_unique<CommandBuilder>();
  builder->InitClassDataEnv(*data_source_);
  builder->Create(kTable, fields);
  for (const FieldDescription& field : kFields) {
    builder->DescribField(field.name, field.type, field.size, false);
  }
  return builder;
}

std::int32_t StatusUpdate::Create(const std::string& dsn, const PropertyDictionary& prop) {
  return RunPublicMethod(kClass + ".Create", TransactionAttribute::kRequired, FirstVote::kAbort,
                         [&](ObjectContext& context) {
                           InitDataSource(dsn);
                           CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType,
                                       kRightCreate, ModuleState::ErrorSource());
                           const std::int32_t id = DoCreate(prop);
                           context.SetComplete();
                           return id;
                         });
}

std::int32_t StatusUpdate::DoCreate(const PropertyDictionary& prop) {
  const std::string code = CodeOf(prop.Value("FNumber"));
  LockStatusTable();
  const std::string exists_message = Text("编码为'") + code + Text("'的使用状态已经存在！");
  if (NumberExists(code)) Raise(exists_message);
  const std::string parent_number = CodeTree::ParentNumber(code);

  TreePlace parent{0, 0};
  if (!parent_number.empty()) {
    const auto found = FindStatus(parent_number);
    if (found) CheckStatusInUse(found->id);
    if (!found) Raise(Text("编码为'") + parent_number + Text("'的上级使用状态没有找到！"));
    parent = *found;
  }
  const std::int32_t level = parent.level + 1;
  const std::int32_t parent_id = parent.id;

  const auto values = PropertyDictionary::Create();
  values->SetValue("FNumber", Variant(code));
  values->SetValue("FName", prop.Value("FName"));
  values->SetValue("FLevel", Variant(level));
  values->SetValue("FParentID", Variant(parent_id));
  values->SetValue("FDetail", Variant(std::int32_t{1}));
  values->SetValue("FWhetherDepr", prop.Value("FWhetherDepr"));
  values->SetValue("FShortNumber", Variant(GetShortNumber(code)));

  std::int32_t new_id = 0;
  try {
    new_id = PrepareCommandBuilder(values)->ExecInsertObject("FID", Variant("FNumber"), 1, 1);
  } catch (const ComError& error) {
    // Another caller inserted the code after our test: the unique index
    // refuses ours, which is the same duplicate as the test reports.
    if (IsCodeClash(error)) Raise(exists_message);
    throw;
  }
  if (!parent_number.empty()) {
    IdCommand(data_source_->Connection(), "update T_FaStatus set FDetail=0 where Fid=?", parent_id)
        ->Execute();
  }
  WriteOperationLog(
      *data_source_, kLogCode, kLogKind,
      Text("新建使用状态:") + TextOf(prop.Value("FNumber")) + "-" + TextOf(prop.Value("FName")));
  return new_id;
}

void StatusUpdate::Update(const std::string& dsn, std::int32_t id, const PropertyDictionary& prop) {
  RunPublicMethod(kClass + ".Update", TransactionAttribute::kRequired, FirstVote::kAbort,
                  [&](ObjectContext& context) {
                    InitDataSource(dsn);
                    CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType, kRightModify,
                                ModuleState::ErrorSource());
                    DoUpdate(id, prop);
                    context.SetComplete();
                  });
}

void StatusUpdate::DoUpdate(std::int32_t id, const PropertyDictionary& prop) {
  if (id == 0) Raise(Text("ID=0，ID错误"));
  if (!prop.Lookup("FNumber")) Raise(Text("修改使用状态时必须提供编码(FNumber)！"));
  LockStatusTable();
  const auto current =
      IdCommand(data_source_->Connection(), "select * from T_FAStatus where FId = ?", id)
          ->Execute();
  if (current->Eof()) Raise("ID=" + std::to_string(id) + Text("的使用状态没有找到!"));
  const std::string current_number = TextOf(current->GetFields().Item("FNUMBER").Value());
  const std::string log_name =
      current_number + "-" + TextOf(current->GetFields().Item("FNAME").Value());

  Variant allowed;
  if (ChangeType(allowed, GetSystemProfile(*data_source_, "ChangeBaseDataNumber", "FA"), VT_BOOL) !=
      kOk) {
    throw ComError(kErrTypeMismatch, ModuleState::ErrorSource(),
                   "Type mismatch: the setting FA/ChangeBaseDataNumber is no truth value");
  }
  const std::string new_number = CodeOf(prop.Value("FNumber"));
  const bool code_changes = current_number != new_number;
  if (code_changes) {
    if (!allowed.ToBool()) Raise(Text("系统不允许修改使用状态编码！"));
    if (NumberExists(new_number)) {
      Raise(Text("编码为'") + new_number + Text("'的使用状态已经存在!"));
    }
    if (const std::string parent = CodeTree::ParentNumber(new_number); !parent.empty()) {
      CheckParentInUse(parent);
    }
    CodeTree::RenumberSubtree(*data_source_, "t_FaStatus", current_number, new_number,
                              ModuleState::ErrorSource());
  }

  // The tree fields stay as stored, or as the renumbering set them; a moved
  // status takes the last segment of its new code as its short code.
  const auto fields = PropertyDictionary::Create();
  for (const auto& [key, value] : prop.Entries()) {
    if (!IsTreeField(key)) fields->SetValue(key, value);
  }
  if (code_changes) fields->SetValue("FShortNumber", Variant(GetShortNumber(new_number)));
  const Variant identity(
      VariantArray{Variant("FNumber"), Variant("FName"), Variant("FWhetherDepr")});
  PrepareCommandBuilder(fields)->ExecUpdateObject("FID", id, identity);
  WriteOperationLog(*data_source_, kLogCode, kLogKind, Text("修改使用状态:") + log_name);
}

void StatusUpdate::Delete(const std::string& dsn, std::int32_t status_id) {
  RunPublicMethod(kClass + ".Delete", TransactionAttribute::kRequired, FirstVote::kAbort,
                  [&](ObjectContext& context) {
                    InitDataSource(dsn);
                    CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType, kRightDelete,
                                ModuleState::ErrorSource());
                    DoDelete(status_id);
                    context.SetComplete();
                  });
}

void StatusUpdate::DoDelete(std::int32_t status_id) {
  LockStatusTable();
  const std::string id_text = std::to_string(status_id);
  const auto row =
      IdCommand(data_source_->Connection(),
                "select FId,FNumber,Fname,FparentId from t_FAStatus where FID = ?", status_id)
          ->Execute();
  if (row->Eof()) Raise("ID=" + id_text + Text("的使用状态没有找到!"));
  const std::string number = TextOf(row->GetFields().Item("FNUMBER").Value());
  const std::string log_name = number + "-" + TextOf(row->GetFields().Item("FNAME").Value());
  const std::int32_t parent_id = row->GetFields().Item("FPARENTID").Value().ToInt32();
  const std::string parent_number = CodeTree::ParentNumber(number);
  row->Close();

  CheckStatusInUse(status_id);
  // Statuses beneath would be left with a parent that no longer exists. Id
  // 0 is what every top-level row names as its parent, so only the code
  // tells what lies beneath that one.
  const std::optional<std::int32_t> or_child_of =
      status_id != 0 ? std::optional<std::int32_t>(status_id) : std::nullopt;
  if (CountBeneath(number, or_child_of) > 0) {
    Raise(Text("编码为'") + number + Text("'的使用状态下还有下级使用状态，不能删除！"));
  }

  IdCommand(data_source_->Connection(), "delete from t_FAStatus where FID = ?", status_id)
      ->Execute();
  if (!parent_number.empty() && CountBeneath(parent_number, std::nullopt) == 0) {
    IdCommand(data_source_->Connection(), "update T_FAStatus set Fdetail=1 where FId=?", parent_id)
        ->Execute();
  }
  WriteOperationLog(*data_source_, kLogCode, kLogKind, Text("删除了使用状态:") + log_name);
}

}  // namespace fa
