#include "siblings/TakeNumber.h"

#include "platform/Command.h"
#include "siblings/SiblingSupport.h"

namespace fa {

namespace {

std::int64_t Run(Connection& connection, const std::string& sql,
                 std::initializer_list<Variant> values) {
  auto command = Command::Create();
  command->SetActiveConnection(connection.shared_from_this());
  command->SetCommandText(sql);
  for (const Variant& value : values) {
    command->GetParameters().Append(
        Command::CreateParameter("", value.IsText() ? 200 : 3, 1, value.IsText() ? 80 : 4, value));
  }
  std::int64_t affected = 0;
  command->Execute(&affected);
  return affected;
}

}  // namespace

Variant TakeNumber::GetNextNumber(const std::string& descriptor_text, std::string& table_name,
                                  std::int32_t seed, std::int32_t increment) {
  const ConnectionString descriptor(descriptor_text);
  const auto connection = SiblingSupport::Open(descriptor, "OrvBase.TakeNumber");
  const Variant table(table_name);
  // Moving the counter first locks its row; the first request for a table
  // creates the row at the seed instead.
  const std::int64_t moved =
      Run(*connection, "UPDATE t_KeyNumber SET FNextNumber = FNextNumber + ? WHERE FTableName = ?",
          {Variant(increment), table});
  if (moved == 0) {
    Run(*connection, "INSERT INTO t_KeyNumber (FTableName, FNextNumber) VALUES (?, ?)",
        {table, Variant(seed)});
    return Variant(seed);
  }
  auto command = Command::Create();
  command->SetActiveConnection(connection);
  command->SetCommandText("SELECT FNextNumber FROM t_KeyNumber WHERE FTableName = ?");
  command->GetParameters().Append(Command::CreateParameter("", 200, 1, 80, table));
  const auto rows = command->Execute();
  return Variant(rows->GetFields().Item(std::size_t{0}).Value().ToInt32());
}

}  // namespace fa
