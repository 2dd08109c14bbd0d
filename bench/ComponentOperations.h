// The component's side of the status benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "StatusSides.h"
#include "interfaces/PropertyDictionary.h"
#include "providers/PostgresRoundTrips.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/ChangePreview.h"

namespace fa::bench {

inline std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The component, called as a host calls it: one object per call, the
// caller's descriptor and a property dictionary.
class ComponentOperations : public StatusOperations {
 public:
  // `remote`: the database is a server, reached through the native
  // PostgreSQL provider, which counts its round trips.
  ComponentOperations(std::string descriptor, bool remote)
      : descriptor_(std::move(descriptor)), remote_(remote) {}

  // The provider's count is the process's; only the component's calls
  // reach the server through it.
  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override {
    if (!remote_) return std::nullopt;
    return PostgresRoundTrips::Count();
  }

  void ReadById(std::int32_t id) override {
    benchmark::DoNotOptimize(StatusInfo().GetDetail(descriptor_, id));
  }

  void ReadByNumber(const std::string& number) override {
    benchmark::DoNotOptimize(StatusInfo().GetDetailByNumber(descriptor_, number));
  }

  std::int64_t ReadAll() override {
    constexpr std::int32_t kAllColumns = 2;
    constexpr std::int32_t kClientCursor = 3;
    const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kClientCursor);
    std::int64_t count = 0;
    for (; !rows->Eof(); rows->MoveNext(), ++count) {
      for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
    }
    return count;
  }

  // Reads every row through a server-side cursor and returns the most heap
  // the process held beyond what it held before the call, sampled every
  // 256 rows: flat in the table size when rows are streamed.
  std::size_t PeakHeapOfServerSideList(std::int64_t* count) {
    constexpr std::int32_t kAllColumns = 2;
    constexpr std::int32_t kServerCursor = 2;
    const std::size_t before = HeapInUse();
    std::size_t peak = 0;
    const auto rows = StatusInfo().GetList(descriptor_, kAllColumns, 0, {}, 1, kServerCursor);
    for (*count = 0; !rows->Eof(); rows->MoveNext(), ++*count) {
      for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
      if (*count % 256 == 0) peak = std::max(peak, HeapInUse() - std::min(HeapInUse(), before));
    }
    return peak;
  }

  std::int32_t CreateLeaf(const NewStatus& status) override {
    return StatusUpdate().Create(descriptor_,
                                 *Properties(status.number, status.name, status.depreciates));
  }

  void DeleteLeaf(std::int32_t id) override { StatusUpdate().Delete(descriptor_, id); }

  void Rename(const TreeRow& row, const std::string& name) override {
    StatusUpdate().Update(descriptor_, row.id, *Properties(row.number, name, row.depreciates));
  }

  // The component finds the current code itself.
  void Move(const TreeRow& node, const std::string& /*from*/, const std::string& to) override {
    StatusUpdate().Update(descriptor_, node.id, *Properties(to, node.name, node.depreciates));
  }

  // What the move would change, with nothing written.
  std::size_t PreviewMove(const TreeRow& node, const std::string& to) {
    return ChangePreview::Update(descriptor_, node.id, *Properties(to, node.name, node.depreciates))
        .size();
  }

 private:
  static std::shared_ptr<PropertyDictionary> Properties(const std::string& number,
                                                        const std::string& name,
                                                        std::int32_t depreciates) {
    auto properties = PropertyDictionary::Create();
    properties->SetValue("FNumber", Variant(number));
    properties->SetValue("FName", Variant(name));
    properties->SetValue("FWhetherDepr", Variant(depreciates));
    return properties;
  }

  std::string descriptor_;
  bool remote_;
};

}  // namespace fa::bench
