/*
 * Answers three read queries on t_FAStatus, each run through RunPublicMethod with a descriptor
 * that carries the method's name, the read right and the reading kind. Ids, codes and patterns are
 * bound as parameters, while the sort text joins the statement only after SortClause has accepted
 * it. The list is handed out as an open recordset; the two detail lookups turn one row into a
 * dictionary and close theirs.
 */
#include "status/StatusInfo.h"

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "data/Dialect.h"
#include "data/RowToDictionary.h"
#include "services/PublicMethod.h"
#include "status/SortClause.h"

namespace fa {

namespace {

constexpr PublicMethod kGetList{"OrvFa.StatusInfo.GetList", kRightRead, MethodKind::kReading};
constexpr PublicMethod kGetDetail{"OrvFa.StatusInfo.GetDetail", kRightRead, MethodKind::kReading};
constexpr PublicMethod kGetDetailByNumber{"OrvFa.StatusInfo.GetDetailByNumber", kRightRead,
                                          MethodKind::kReading};

// The code of the status with FID `parent_id`; empty when there is none.
std::string ParentNumber(const MethodCall& call, std::int32_t parent_id) {
  const auto parent =
      BoundCommand(call.DataSource().Connection(), "Select Fnumber from t_faStatus where Fid=?")
          .Bind(parent_id)
          .Query();
  // No row is a normal answer here: a missing parent raises nothing, and GetList goes on with an
  // empty code.
  if (parent->RecordCount() > 0) return parent->GetFields().Item("FNumber").Value().ToText();
  return {};
}

// The row `rows` stands on as a dictionary; the recordset is closed.
std::shared_ptr<PropertyDictionary> TakeRow(Recordset& rows) {
  // The values must be read before Close, since a closed recordset has no current row.
  auto detail = RowToDictionary(rows);
  rows.Close();
  return detail;
}

}  // namespace

std::shared_ptr<Recordset> StatusInfo::GetList(const std::string& dsn, std::int32_t options,
                                               std::int32_t parent_id, const std::string& sort,
                                               std::int32_t include_parent,
                                               std::int32_t cursor_location) {
  return RunPublicMethod(kGetList, dsn, [&](const MethodCall& call) {
    const std::optional<std::string> order = SortClause(sort);
    // Tested before any statement is built; the later dereference of order relies on Refuse not
    // returning.
    if (!order)
      call.Refuse(call.Text("排序只能是使用状态表的列名，可加 ASC 或 DESC：") + sort,
                  ErrorKind::kInvalidInput);
    BoundCommand command(call.DataSource().Connection(), std::string());
    std::string statement = std::string("SELECT ") +
                            (options == 0 || options == 1 ? "FID, FNumber, FName" : " *  ") +
                            " FROM t_FAStatus WHERE FID <> 0 ";
    if (parent_id > 0) {
      // The parent's code is a bound pattern, escaped so that it matches
      // only its own descendants. AND binds before OR: the parent itself
      // comes in through its id alone.
      statement += std::string(" AND FNumber like ?") + Dialect::kLikeEscapeClause;
      // Code 01 gives the pattern 01.%, which matches 01.02 and 01.02.005 but neither 011 nor 01
      // itself. A parent_id without a row gives .%, so only codes that begin with a dot could
      // match.
      command.Bind(Dialect::EscapeLike(ParentNumber(call, parent_id)) + ".%");
      if (include_parent == 1) {
        statement += " or FId= ?";
        // Parameters fill the question marks by position, so the id must be bound after the
        // pattern.
        command.Bind(parent_id);
      }
    }
    // Column names cannot be bound as parameters, so the order goes in as text, last, once the
    // conditions are complete.
    command.Get().SetCommandText(statement + " ORDER BY " + *order);
    auto list = Recordset::Create();
    // Cursor location and lock type must be set before Open, which fixes both.
    list->SetCursorLocation(cursor_location);
    list->SetLockType(ado::adLockReadOnly);
    list->Open(command.Get());
    return list;
  });
}

std::shared_ptr<PropertyDictionary> StatusInfo::GetDetail(const std::string& dsn,
                                                          std::int32_t status_id) {
  return RunPublicMethod(kGetDetail, dsn, [&](const MethodCall& call) {
    const auto rows =
        BoundCommand(call.DataSource().Connection(), "select * from t_FaStatus where FID = ?")
            .Bind(status_id)
            .Query();
    // TakeRow needs a current row, so the empty result is refused first.
    if (rows->Eof()) {
      call.Refuse("ID=" + std::to_string(status_id) + call.Text("的使用状态没有找到！"),
                  ErrorKind::kNotFound);
    }
    return TakeRow(*rows);
  });
}

std::shared_ptr<PropertyDictionary> StatusInfo::GetDetailByNumber(const std::string& dsn,
                                                                  const std::string& number) {
  return RunPublicMethod(kGetDetailByNumber, dsn, [&](const MethodCall& call) {
    const auto rows =
        BoundCommand(call.DataSource().Connection(), "select * from t_FaStatus where FNumber = ?")
            .Bind(number)
            .Query();
    if (rows->Eof())
      call.Refuse(call.Text("编码为'") + number + call.Text("'的使用状态没有找到!"),
                  ErrorKind::kNotFound);
    return TakeRow(*rows);
  });
}

}  // namespace fa
