#include "usecases/StatusDetail.h"

#include <iterator>

#include "services/PublicMethod.h"
#include "status/CardCounts.h"
#include "status/StatusInfo.h"

namespace fa {

namespace {

constexpr PublicMethod kRead{"OrvFa.StatusDetail.Read", kRightRead, MethodKind::kReading};

std::int64_t TotalOf(HeldRows& counts) {
  const auto row = counts.Get();
  std::int64_t total = 0;
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) {
    total += row->GetFields().Item(i).Value().ToInt64();
  }
  return total;
}

}  // namespace

StatusWithCards StatusDetail::ById(const std::string& dsn, std::int32_t id) {
  return RunPublicMethod(kRead, dsn, [&](const MethodCall& call) {
    // Held, the count goes out with the row's read, in one exchange.
    HeldRows counts = HoldCardCounts(call.DataSource().Connection(), id);
    StatusWithCards detail{StatusInfo().GetDetail(dsn, id), 0};
    detail.cards = TotalOf(counts);
    return detail;
  });
}

StatusWithCards StatusDetail::ByNumber(const std::string& dsn, const std::string& number) {
  return RunPublicMethod(kRead, dsn, [&](const MethodCall& call) {
    StatusWithCards detail{StatusInfo().GetDetailByNumber(dsn, number), 0};
    const std::int32_t id = detail.row->Value("FID").ToInt32();
    HeldRows counts = HoldCardCounts(call.DataSource().Connection(), id);
    detail.cards = TotalOf(counts);
    return detail;
  });
}

}  // namespace fa
