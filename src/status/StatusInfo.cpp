#include "status/StatusInfo.h"

#include "data/Dialect.h"
#include "data/ModuleState.h"
#include "data/RowToDictionary.h"
#include "platform/AdoConstants.h"
#include "platform/Command.h"
#include "services/AccessCheck.h"
#include "services/CallFrame.h"
#include "services/Localization.h"
#include "status/BoundCommand.h"
#include "status/SortClause.h"

namespace fa {

namespace {

const std::string kClass = "OrvFa.StatusInfo";

template <typename Work>
auto RunReading(const std::string& method, Work&& work) {
  return RunPublicMethod(kClass + "." + method, TransactionAttribute::kSupported,
                         FirstVote::kComplete, [&](ObjectContext&) { return work(); });
}

}  // namespace

StatusInfo::~StatusInfo() {
  data_source_.reset();
  parser_.reset();
}

void StatusInfo::InitDataSource(const std::string& dsn) {
  parser_ = std::make_shared<CParse>();
  parser_->ParseString(dsn);
  data_source_ = std::make_unique<CDataSource>();
  data_source_->ParseObject = parser_;
  data_source_->SetIsReadOnly(true);
}

std::string StatusInfo::ParentNumber(std::int32_t parent_id) const {
  const auto parent =
      IdCommand(data_source_->Connection(), "Select Fnumber from t_faStatus where Fid=?", parent_id)
          ->Execute();
  if (parent->RecordCount() > 0) return parent->GetFields().Item("FNumber").Value().ToText();
  return {};
}

void StatusInfo::RaiseNotFound(const std::string& description) const {
  throw ComError(kErrInvalidProcedureCall, ModuleState::ErrorSource(), description);
}

std::shared_ptr<Recordset> StatusInfo::GetList(const std::string& dsn, std::int32_t options,
                                               std::int32_t parent_id, const std::string& sort,
                                               std::int32_t include_parent,
                                               std::int32_t cursor_location) {
  return RunReading("GetList", [&] {
    InitDataSource(dsn);
    CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType, kRightRead,
                ModuleState::ErrorSource());
    const std::optional<std::string> order = SortClause(sort);
    if (!order) {
      throw ComError(
          kErrInvalidProcedureCall, ModuleState::ErrorSource(),
          LocalizeText("排序只能是使用状态表的列名，可加 ASC 或 DESC：", parser_->LanguageID()) +
              sort);
    }
    auto command = Command::Create();
    command->SetActiveConnection(data_source_->Connection());
    std::string statement = std::string("SELECT ") +
                            (options == 0 || options == 1 ? "FID, FNumber, FName" : " *  ") +
                            " FROM t_FAStatus WHERE FID <> 0 ";
    if (parent_id > 0) {
      // The parent's code is a bound pattern, escaped so that it matches
      // only its own descendants. AND binds before OR: the parent itself
      // comes in through its id alone.
      statement += std::string(" AND FNumber like ?") + Dialect::kLikeEscapeClause;
      command->GetParameters().Append(
          Command::CreateParameter("", ado::adVarChar, ado::adParamInput, 82,
                                   Variant(Dialect::EscapeLike(ParentNumber(parent_id)) + ".%")));
      if (include_parent == 1) statement += " or FId= " + std::to_string(parent_id);
    }
    statement += " ORDER BY " + *order;
    command->SetCommandText(statement);
    auto list = Recordset::Create();
    list->SetCursorLocation(cursor_location);
    list->SetLockType(ado::adLockReadOnly);
    list->Open(*command);
    return list;
  });
}

std::shared_ptr<PropertyDictionary> StatusInfo::GetDetail(const std::string& dsn,
                                                          std::int32_t status_id) {
  return RunReading("GetDetail", [&] {
    InitDataSource(dsn);
    CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType, kRightRead,
                ModuleState::ErrorSource());
    const auto rows =
        IdCommand(data_source_->Connection(), "select * from t_FaStatus where FID = ?", status_id)
            ->Execute();
    if (rows->Eof()) {
      RaiseNotFound("ID=" + std::to_string(status_id) +
                    LocalizeText("的使用状态没有找到！", parser_->LanguageID()));
    }
    auto detail = RowToDictionary(*rows);
    rows->Close();
    return detail;
  });
}

std::shared_ptr<PropertyDictionary> StatusInfo::GetDetailByNumber(const std::string& dsn,
                                                                  const std::string& number) {
  return RunReading("GetDetailByNumber", [&] {
    InitDataSource(dsn);
    CheckAccess(*data_source_, kAccessSubsystem, kAccessObjectType, kRightRead,
                ModuleState::ErrorSource());
    auto command = Command::Create();
    command->SetActiveConnection(data_source_->Connection());
    command->SetCommandType(ado::adCmdText);
    command->SetCommandText("select * from t_FaStatus where FNumber = ?");
    command->GetParameters().Append(
        Command::CreateParameter("", ado::adVarChar, ado::adParamInput, 20, Variant(number)));
    const auto rows = command->Execute();
    if (rows->Eof()) {
      const std::string language = parser_->LanguageID();
      RaiseNotFound(LocalizeText("编码为'", language) + number +
                    LocalizeText("'的使用状态没有找到!", language));
    }
    auto detail = RowToDictionary(*rows);
    rows->Close();
    return detail;
  });
}

}  // namespace fa
