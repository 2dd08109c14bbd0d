#include "data/TransactSqlDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string TransactSqlDialect::IsolationStatement(bool read_uncommitted) const {
  return read_uncommitted ? "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"
                          : "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
}

const char* TransactSqlDialect::SchemaScript() const { return schema::k_sqlserver; }

// One UPDATE per row, each after a line break, all sent as one batch. Codes
// go in as quoted literals and everything else is an integer, so no value
// can change what the text says.
std::vector<BoundStatement> TransactSqlDialect::RenumberStatements(
    const SubtreeRenumbering& change) const {
  std::string text;
  for (const RowRewrite& row : change.rewrites) {
    text += "\r\nupdate " + change.table_name + " set Fparentid=" + std::to_string(row.parent_id) +
            ",FLevel=" + std::to_string(row.level) + ",Fnumber=" + QuotedLiteral(row.number);
    if (change.mode) text += ",Fmode=" + std::to_string(*change.mode);
    text += " Where Fid=" + std::to_string(row.id);
  }
  return {BoundStatement{std::move(text), {}}};
}

std::string TransactSqlDialect::RepairStatements(std::string_view table_name) const {
  const std::string table(table_name);
  return "update " + table + " set fparentid=0 where CHARINDEX('.',fnumber)<=0\r\n" +
         " update aa set aa.fparentid=bb.fid from " + table + " aa," + table + " bb " +
         " where aa.fid<>0 and CHARINDEX('.',aa.fnumber)>0" +
         " and substring(aa.fnumber,1,len(aa.fnumber)-CHARINDEX('.',REVERSE(aa.fnumber)))=" +
         "bb.fnumber\r\n" + "update " + table + " set fdetail=0 from " + table + " t1\r\n" +
         "where fid<>0 and exists(select * from " + table + " where fparentid=t1.fid)\r\n" +
         "update " + table + " set fdetail=1 from " + table + " t1\r\n" +
         "where fid<>0 and not exists(select * from " + table + " where fparentid=t1.fid)";
}

// HOLDLOCK keeps the row's range locked from the test to the write, so two
// first requests cannot both insert.
std::string TransactSqlDialect::MoveKeyCounterStatement() const {
  return "MERGE t_KeyNumber WITH (HOLDLOCK) AS k "
         "USING (SELECT ? AS FTableName, ? AS FSeed, ? AS FIncrement) AS s "
         "ON k.FTableName = s.FTableName "
         "WHEN MATCHED THEN UPDATE SET FNextNumber = k.FNextNumber + s.FIncrement "
         "WHEN NOT MATCHED THEN INSERT (FTableName, FNextNumber) VALUES (s.FTableName, s.FSeed);";
}

// The session context outlives the transaction, so EndChangeStatement
// clears it again.
BoundStatement TransactSqlDialect::ChangeStatement(const ChangeContext& context) const {
  return {
      "DECLARE @change BIGINT = NEXT VALUE FOR fastatus_change_id;\n"
      "EXEC sp_set_session_context N'fastatus.change_id', @change;\n"
      "EXEC sp_set_session_context N'fastatus.change_action', ?;\n"
      "EXEC sp_set_session_context N'fastatus.change_user', ?;\n"
      "EXEC sp_set_session_context N'fastatus.change_time', ?;\n"
      "EXEC sp_set_session_context N'fastatus.change_machine', ?;\n"
      "EXEC sp_set_session_context N'fastatus.change_ip', ?",
      ChangeParameters(context)};
}

std::string TransactSqlDialect::EndChangeStatement() const {
  std::string text;
  for (const char* key : {"id", "action", "user", "time", "machine", "ip"}) {
    text += std::string("EXEC sp_set_session_context N'fastatus.change_") + key + "', NULL;\n";
  }
  return text;
}

std::string TransactSqlDialect::FirstRows(std::string_view query, std::int64_t count) const {
  constexpr std::string_view kSelect = "SELECT ";
  std::string text(query);
  return text.insert(kSelect.size(), "TOP (" + std::to_string(count) + ") ");
}

}  // namespace fa
