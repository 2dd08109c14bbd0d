#include "components/TakeNumber.h"

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "components/SiblingSupport.h"
#include "data/CDataSource.h"
#include "runtime/ObjectContext.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.TakeNumber";

}  // namespace

Variant TakeNumber::GetNextNumber(const std::string& descriptor_text, std::string& table_name,
                                  std::int32_t seed, std::int32_t increment) {
  const auto parsed = Descriptor::Of(descriptor_text);
  const Descriptor& descriptor = *parsed;
  // The counter is moved, then read, in one transaction: the caller's, or
  // one of its own outside any. Moving it first locks its row, so a second
  // caller waits until this one's transaction ends and then gets the key
  // after ours.
  return RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    const auto connection = SiblingSupport::Open(descriptor, kSource);
    BoundCommand(connection, CDataSource::DialectOf(*connection).MoveKeyCounterStatement())
        .Bind(Variant(table_name), ado::adVarChar, 80)
        .Bind(seed)
        .Bind(increment)
        .HoldRun();  // goes out with the read
    const auto rows =
        BoundCommand(connection, "SELECT FNextNumber FROM t_KeyNumber WHERE FTableName = ?")
            .Bind(Variant(table_name), ado::adVarChar, 80)
            .Query();
    const Variant next(rows->GetFields().Item(std::size_t{0}).Value().ToInt32());
    rows->Close();
    context.SetComplete();
    return next;
  });
}

}  // namespace fa
