#include "usecases/StatusDetail.h"

#include <iterator>

#include "data/CDataSource.h"
#include "runtime/ObjectContext.h"
#include "status/CardCounts.h"
#include "status/StatusInfo.h"

namespace fa {

namespace {

std::int64_t TotalOf(HeldRows& counts) {
  const auto row = counts.Get();
  std::int64_t total = 0;
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) {
    total += row->GetFields().Item(i).Value().ToInt64();
  }
  return total;
}

// Runs `read` as one reading call (a batch of its own), which needs no access
// check beside the row's: the read right that StatusInfo checks guards the
// count too, which is read only after the row.
template <typename Read>
StatusWithCards InOneBatch(Read&& read) {
  return RunCall(TransactionAttribute::kSupported, [&](ObjectContext& context) {
    context.SetComplete();
    return read();
  });
}

}  // namespace

StatusWithCards StatusDetail::ById(const std::string& dsn, std::int32_t id) {
  return InOneBatch([&] {
    // Held, the count goes out with the row's read and its check, in one
    // exchange.
    HeldRows counts = HoldCardCounts(CDataSource::For(dsn, true)->Connection(), id);
    StatusWithCards detail{StatusInfo().GetDetail(dsn, id), 0};
    detail.cards = TotalOf(counts);
    return detail;
  });
}

StatusWithCards StatusDetail::ByNumber(const std::string& dsn, const std::string& number) {
  return InOneBatch([&] {
    StatusWithCards detail{StatusInfo().GetDetailByNumber(dsn, number), 0};
    const std::int32_t id = detail.row->Value("FID").ToInt32();
    HeldRows counts = HoldCardCounts(CDataSource::For(dsn, true)->Connection(), id);
    detail.cards = TotalOf(counts);
    return detail;
  });
}

}  // namespace fa
