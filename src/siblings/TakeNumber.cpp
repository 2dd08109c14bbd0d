#include "siblings/TakeNumber.h"

#include "data/CDataSource.h"
#include "platform/AdoConstants.h"
#include "platform/Command.h"
#include "platform/ObjectContext.h"
#include "siblings/SiblingSupport.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.TakeNumber";

std::shared_ptr<Command> BoundCommand(const std::shared_ptr<Connection>& connection,
                                      std::string text, const std::string& table_name) {
  auto command = Command::Create();
  command->SetActiveConnection(connection);
  command->SetCommandText(std::move(text));
  command->GetParameters().Append(
      Command::CreateParameter("", ado::adVarChar, ado::adParamInput, 80, Variant(table_name)));
  return command;
}

}  // namespace

Variant TakeNumber::GetNextNumber(const std::string& descriptor_text, std::string& table_name,
                                  std::int32_t seed, std::int32_t increment) {
  const Descriptor descriptor(descriptor_text);
  // The counter is moved, then read, in one transaction: the caller's, or
  // one of its own outside any. Moving it first locks its row, so a second
  // caller waits until this one's transaction ends and then gets the key
  // after ours.
  return RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    const auto connection = SiblingSupport::Open(descriptor, kSource);
    const auto move = BoundCommand(
        connection, CDataSource::DialectOf(*connection).MoveKeyCounterStatement(), table_name);
    for (const std::int32_t number : {seed, increment}) {
      move->GetParameters().Append(
          Command::CreateParameter("", ado::adInteger, ado::adParamInput, 4, Variant(number)));
    }
    move->Execute();
    const auto rows =
        BoundCommand(connection, "SELECT FNextNumber FROM t_KeyNumber WHERE FTableName = ?",
                     table_name)
            ->Execute();
    const Variant next(rows->GetFields().Item(std::size_t{0}).Value().ToInt32());
    rows->Close();
    context.SetComplete();
    return next;
  });
}

}  // namespace fa
