// The component's side of the status benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "StatusSides.h"

namespace fa::bench {

// The bytes the process's heap holds in use now.
std::size_t HeapInUse();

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
  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override;

  void ReadById(std::int32_t id) override;
  void ReadByNumber(const std::string& number) override;
  std::int64_t ReadAll() override;

  // Reads every row through a server-side cursor and returns the most heap
  // the process held beyond what it held before the call, sampled every
  // 256 rows: flat in the table size when rows are streamed.
  std::size_t PeakHeapOfServerSideList(std::int64_t* count);

  std::int32_t CreateLeaf(const NewStatus& status) override;
  void DeleteLeaf(std::int32_t id) override;
  void Rename(const TreeRow& row, const std::string& name) override;
  // The component finds the current code itself.
  void Move(const TreeRow& node, const std::string& from, const std::string& to) override;

  // What the move would change, with nothing written.
  std::size_t PreviewMove(const TreeRow& node, const std::string& to);

 private:
  std::string descriptor_;
  bool remote_;
};

}  // namespace fa::bench
