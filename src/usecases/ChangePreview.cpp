#include "usecases/ChangePreview.h"

#include <algorithm>
#include <map>

#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"
#include "usecases/WholeTree.h"

namespace fa {

namespace {

using Row = std::vector<Variant>;  // the values of kColumns, in order

// Every status, by FID, as the transaction sees it now.
std::map<std::int32_t, Row> ReadTree(const std::string& dsn) {
  const auto list = ReadWholeTree(dsn);
  std::map<std::int32_t, Row> rows;
  for (; !list->Eof(); list->MoveNext()) {
    const Fields fields = list->GetFields();
    Row row;
    for (const char* column : ChangePreview::kColumns) row.push_back(fields.Item(column).Value());
    rows.emplace(fields.Item("FID").Value().ToInt32(), std::move(row));
  }
  list->Close();
  return rows;
}

// The columns in which `before` and `after` differ; none when they agree.
RowChange Difference(std::int32_t id, const Row& before, const Row& after) {
  RowChange change{
      id, after.front().IsEmptyOrNull() ? std::string() : after.front().ToText(), {}, {}};
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    change.before.emplace_back(ChangePreview::kColumns[i], before[i]);
    change.after.emplace_back(ChangePreview::kColumns[i], after[i]);
  }
  return change;
}

}  // namespace

std::vector<RowChange> ChangePreview::Update(const std::string& dsn, std::int32_t id,
                                             const PropertyDictionary& prop) {
  return Of(dsn, [&] { StatusUpdate().Update(dsn, id, prop); });
}

std::vector<RowChange> ChangePreview::Of(const std::string& dsn,
                                         const std::function<void()>& make_change) {
  std::vector<RowChange> changes;
  {
    // Never completed: everything below is rolled back when the scope ends,
    // whether the call went through or raised.
    TransactionScope scope;
    const std::map<std::int32_t, Row> before = ReadTree(dsn);
    make_change();
    for (const auto& [row_id, row] : ReadTree(dsn)) {
      const auto old = before.find(row_id);
      if (old == before.end()) continue;
      RowChange change = Difference(row_id, old->second, row);
      if (!change.before.empty()) changes.push_back(std::move(change));
    }
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const RowChange& a, const RowChange& b) { return a.number < b.number; });
  return changes;
}

}  // namespace fa
