// Runs a random sequence of writer calls against a real database and the
// in-memory model side by side, and stops at the first call whose outcome,
// rows, log line or tree consistency differ.
//
// The sequence depends on the seed and on the model's state only, so a seed
// replays the same calls on every engine (up to the ids that the database
// assigns).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "StatusModel.h"
#include "TestDatabases.h"
#include "status/StatusUpdate.h"

namespace fa::test {

// Where the writer and the model parted.
struct Divergence {
  std::uint32_t seed = 0;
  std::int64_t call_index = 0;  // 0-based, among the writer calls
  std::string call;             // the call, as it was made
  std::string expected;
  std::string actual;

  [[nodiscard]] std::string Report() const;
};

// Every row of t_FAStatus but FID 0, by code.
ModelRows StoredRows(const TestDatabase& db);
// The same rows rebuilt from the status history alone, replayed from an
// empty table: each entry's values after the change, in the order the
// entries were written, a delete removing its row.
ModelRows ReplayHistory(const TestDatabase& db);

struct RunSummary {
  std::int64_t calls = 0;    // writer calls made
  std::int64_t refused = 0;  // of them, refused by both sides alike
  // The refusals by rule ("duplicate code", "missing parent", ...).
  std::map<std::string, std::int64_t> refused_by_rule;
  std::int64_t created = 0, updated = 0, moved = 0, deleted = 0;
  std::int64_t card_changes = 0, setting_changes = 0;  // changes made behind the writer
  std::size_t largest_tree = 0;
  std::optional<Divergence> divergence;
};

class ModelRun {
 public:
  // REQUIRES: `db` holds a freshly installed schema and outlives the run;
  // the default outside components are registered.
  ModelRun(const TestDatabase& db, std::uint32_t seed);

  // Makes writer calls until `calls` of them have run or one diverges.
  RunSummary Run(std::int64_t calls);
  // Makes one writer call (after any changes behind the writer that the
  // sequence holds before it) and compares; the divergence, if any.
  std::optional<Divergence> Step();
  [[nodiscard]] const RunSummary& Summary() const { return summary_; }
  [[nodiscard]] const StatusModel& Model() const { return model_; }

  // What was expected, and what the database did instead.
  using Mismatch = std::pair<std::string, std::string>;

 private:
  struct Call;

  // The outcome of `call` on the writer; a new status's FID in `new_id`.
  Outcome CallWriter(const Call& call, std::int32_t* new_id);
  // The model's outcome of `call`, which then holds its effect.
  Outcome CallModel(const Call& call, std::int32_t new_id);
  void Tally(const Call& call, const Outcome& outcome, bool code_change);
  // The rows, their consistency and the log line against the model.
  std::optional<Mismatch> CompareDatabase(bool refused, std::int64_t log_before);

  // Changes that only the test makes: cards that refer to statuses, and the
  // setting that allows code changes. Applied to both sides at once.
  void MaybeChangeBehindTheWriter();
  [[nodiscard]] Call NextCall();
  [[nodiscard]] std::string RandomCode(int max_depth);
  [[nodiscard]] std::string RandomName();
  [[nodiscard]] std::int32_t MissingId();
  [[nodiscard]] const StatusRow* RandomRow();
  [[nodiscard]] std::size_t Pick(std::size_t count) { return random_() % count; }
  [[nodiscard]] bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }

  const TestDatabase& db_;
  std::uint32_t seed_;
  std::mt19937 random_;
  StatusModel model_;
  StatusUpdate writer_;
  std::int32_t highest_id_ = 0;
  RunSummary summary_;
};

}  // namespace fa::test
