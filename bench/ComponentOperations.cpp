/*
 * Runs each status operation through the component's own classes, with the same descriptor and a
 * fresh StatusInfo or StatusUpdate per call. Writes and the preview pack their fields with
 * Properties; reads pass what they get to DoNotOptimize, so that the compiler cannot drop the work
 * being timed.
 */
#include "ComponentOperations.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <memory>

#include "interfaces/PropertyDictionary.h"
#include "providers/PostgresRoundTrips.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/ChangePreview.h"

namespace fa::bench {

namespace {

constexpr std::int32_t kAllColumns = 2;

// Sets all three fields, so a caller that changes one must pass the current values of the other
// two, as Rename and Move do.
std::shared_ptr<PropertyDictionary> Properties(const std::string& number, const std::string& name,
                                               std::int32_t depreciates) {
  auto properties = PropertyDictionary::Create();
  properties->SetValue("FNumber", Variant(number));
  properties->SetValue("FName", Variant(name));
  properties->SetValue("FWhetherDepr", Variant(depreciates));
  return properties;
}

}  // namespace

// The fields of mallinfo2 are size_t, so large heaps do not wrap as they would in mallinfo's ints.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

std::optional<std::uint64_t> ComponentOperations::RoundTrips() const {
  // Nothing rather than zero, so that an engine without round trips is not read as one that made
  // none.
  if (!remote_) return std::nullopt;
  return PostgresRoundTrips::Count();
}

void ComponentOperations::ReadById(std::int32_t id) {
  benchmark::DoNotOptimize(StatusInfo().GetDetail(descriptor_, id));
}

void ComponentOperations::ReadByNumber(const std::string& number) {
  benchmark::DoNotOptimize(StatusInfo().GetDetailByNumber(descriptor_, number));
}

std::int64_t ComponentOperations::ReadAll() {
  constexpr std::int32_t kClientCursor = 3;
  const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kClientCursor);
  std::int64_t count = 0;
  for (; !rows->Eof(); rows->MoveNext(), ++count) {
    for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
  }
  return count;
}

std::size_t ComponentOperations::PeakHeapOfServerSideList(std::int64_t* count) {
  constexpr std::int32_t kServerCursor = 2;
  const std::size_t before = HeapInUse();
  std::size_t peak = 0;
  const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kServerCursor);
  for (*count = 0; !rows->Eof(); rows->MoveNext(), ++*count) {
    for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
    // Samples at rows 0, 256, 512 and so on. The inner min stops unsigned wraparound when the heap
    // has shrunk: with 1000 before and 800 now, it gives 800 - 800 = 0.
    if (*count % 256 == 0) peak = std::max(peak, HeapInUse() - std::min(HeapInUse(), before));
  }
  return peak;
}

std::int32_t ComponentOperations::CreateLeaf(const NewStatus& status) {
  return StatusUpdate().Create(descriptor_,
                               *Properties(status.number, status.name, status.depreciates));
}

void ComponentOperations::DeleteLeaf(std::int32_t id) { StatusUpdate().Delete(descriptor_, id); }

void ComponentOperations::Rename(const TreeRow& row, const std::string& name) {
  StatusUpdate().Update(descriptor_, row.id, *Properties(row.number, name, row.whether_depr));
}

void ComponentOperations::Move(const TreeRow& node, const std::string& /*from*/,
                               const std::string& to) {
  // A move is an update whose number differs while name and depreciation flag stay the same.
  StatusUpdate().Update(descriptor_, node.id, *Properties(to, node.name, node.whether_depr));
}

std::size_t ComponentOperations::PreviewMove(const TreeRow& node, const std::string& to) {
  return ChangePreview::Update(descriptor_, node.id, *Properties(to, node.name, node.whether_depr))
      .size();
}

}  // namespace fa::bench
