// Benchmarks of the usage-status component against two floors, both
// written straight against the engine's client library with prepared
// statements:
// - the bare floor ("floor"): the least work for the same effect on
//   t_FAStatus, without the checks, the access check or the log;
// - the same-work floor ("same_work", SameWorkSqlite / SameWorkPostgres):
//   what the component is required to do per call and nothing else, done as
//   well as it can be, on PostgreSQL in as few round trips as possible.
//
// Every benchmark is named Operation/engine/rows:N/subtree:S/side, side being
// "component", "floor" or "same_work"; every side of an operation runs the
// same loop over the same rows through the StatusOperations interface, so
// they differ only in what they call. On PostgreSQL each reports its round
// trips per timed call as the counter "round_trips". Each (engine, rows) pair
// gets one database, built on first use and shared by every benchmark on it;
// each benchmark leaves the table as it found it, so repetitions and
// interleaved runs see one state, and each run starts from settled storage
// and an empty operation log (see BenchDatabase::Settle).
//
// PostgreSQL runs when FASTATUS_PG_HOST/PORT/USER/PASSWORD name a server
// (scripts/with-postgres.sh sets them) and the component can connect to it.
// `fastatus_bench --verify` measures nothing but checks that every side
// leaves the same table behind, that the same-work floor writes the
// component's log entries and refuses what it refuses; bench/compare runs
// and reduces the benchmarks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchDatabases.h"
#include "StatusSides.h"
#include "ado/Connection.h"
#include "components/DefaultComponents.h"

namespace fa::bench {

namespace {

// ---------------------------------------------------------------------------
// The benchmarks

enum class Operation {
  kGetDetail,
  kGetDetailByNumber,
  kGetList,
  kCreate,
  kUpdateRename,
  kUpdateMove,
  kDelete,
  kPreviewMove
};

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kGetDetail:
      return "GetDetail";
    case Operation::kGetDetailByNumber:
      return "GetDetailByNumber";
    case Operation::kGetList:
      return "GetList";
    case Operation::kCreate:
      return "Create";
    case Operation::kUpdateRename:
      return "UpdateRename";
    case Operation::kUpdateMove:
      return "UpdateMove";
    case Operation::kDelete:
      return "Delete";
    case Operation::kPreviewMove:
      return "PreviewMove";
  }
  return "?";
}

// The floor is the bare one: the least work for the same effect on
// t_FAStatus. The same-work floor does what the component must do per call.
enum class Side { kComponent, kFloor, kSameWork };

const char* SideName(Side side) {
  switch (side) {
    case Side::kComponent:
      return "component";
    case Side::kFloor:
      return "floor";
    case Side::kSameWork:
      return "same_work";
  }
  return "?";
}

struct Case {
  Operation operation;
  Engine engine;
  std::int32_t rows;
  std::int32_t subtree;
  Side side;

  [[nodiscard]] std::string Name() const {
    return std::string(OperationName(operation)) + "/" + EngineName(engine) +
           "/rows:" + std::to_string(rows) + "/subtree:" + std::to_string(subtree) + "/" +
           SideName(side);
  }
};

// Round trips per timed call: the side's count over the loop, less what
// its untimed parts spent. Reported as the counter "round_trips", and not
// at all where the engine runs in the process.
class RoundTripMeter {
 public:
  explicit RoundTripMeter(const StatusOperations& side) : side_(side), start_(side.RoundTrips()) {}

  // Runs `work` with the timer paused; its round trips do not count.
  template <typename Work>
  void Untimed(benchmark::State& state, Work&& work) {
    state.PauseTiming();
    const std::optional<std::uint64_t> before = side_.RoundTrips();
    work();
    if (before) untimed_ += *side_.RoundTrips() - *before;
    state.ResumeTiming();
  }

  // Call right after the timed loop.
  void Report(benchmark::State& state) const {
    if (!start_ || state.iterations() == 0) return;
    const std::uint64_t timed = *side_.RoundTrips() - *start_ - untimed_;
    state.counters["round_trips"] =
        static_cast<double>(timed) / static_cast<double>(state.iterations());
  }

 private:
  const StatusOperations& side_;
  std::optional<std::uint64_t> start_;
  std::uint64_t untimed_ = 0;
};

void BenchGetDetail(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.ReadById(keys[next++ % keys.size()]->id);
  meter.Report(state);
}

void BenchGetDetailByNumber(benchmark::State& state, StatusOperations& operations,
                            const StatusTree& tree) {
  const std::vector<const TreeRow*> keys = tree.ReadKeys();
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.ReadByNumber(keys[next++ % keys.size()]->number);
  meter.Report(state);
}

void BenchGetList(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  // Untimed: a list that misses rows would make the comparison meaningless.
  if (operations.ReadAll() != static_cast<std::int64_t>(tree.Rows().size())) {
    state.SkipWithError("the list does not hold every row");
    return;
  }
  const RoundTripMeter meter(operations);
  for (auto _ : state) benchmark::DoNotOptimize(operations.ReadAll());
  meter.Report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.Rows().size()));
}

// Each iteration adds the leaf (timed) and removes it again (untimed).
void BenchCreate(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    const std::int32_t id = operations.CreateLeaf(leaf);
    meter.Untimed(state, [&] { operations.DeleteLeaf(id); });
  }
  meter.Report(state);
}

// Each iteration adds the leaf (untimed) and removes it again (timed).
void BenchDelete(benchmark::State& state, StatusOperations& operations, const StatusTree& tree) {
  const NewStatus leaf = tree.NewLeaf();
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    std::int32_t id = 0;
    meter.Untimed(state, [&] { id = operations.CreateLeaf(leaf); });
    operations.DeleteLeaf(id);
  }
  meter.Report(state);
}

// Iterations alternate between two names; the original one is put back.
void BenchUpdateRename(benchmark::State& state, StatusOperations& operations,
                       const StatusTree& tree) {
  const TreeRow& row = tree.RenameTarget();
  const std::string names[] = {row.name + " (改)", row.name};
  std::size_t next = 0;
  const RoundTripMeter meter(operations);
  for (auto _ : state) operations.Rename(row, names[next++ % 2]);
  meter.Report(state);
  if (next % 2 == 1) operations.Rename(row, row.name);
}

// Each iteration moves the subtree one level deeper (timed) and back
// (untimed).
void BenchUpdateMove(benchmark::State& state, StatusOperations& operations, const StatusTree& tree,
                     std::int32_t subtree) {
  const std::optional<SubtreeMove> move = tree.MoveOfSize(subtree);
  if (!move) {
    state.SkipWithError("the tree has no subtree of that size");
    return;
  }
  const std::string& home = move->node->number;
  RoundTripMeter meter(operations);
  for (auto _ : state) {
    operations.Move(*move->node, home, move->new_number);
    meter.Untimed(state, [&] { operations.Move(*move->node, move->new_number, home); });
  }
  meter.Report(state);
}

// Not against the floor: the "component" side previews the move, the
// "floor" side is the component's real move, so that the ratio tells what
// the preview costs beside the call it previews.
void BenchPreviewMove(benchmark::State& state, ComponentOperations& component,
                      const StatusTree& tree, std::int32_t subtree, Side side) {
  if (side == Side::kFloor) return BenchUpdateMove(state, component, tree, subtree);
  const std::optional<SubtreeMove> move = tree.MoveOfSize(subtree);
  if (!move) {
    state.SkipWithError("the tree has no subtree of that size");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(component.PreviewMove(*move->node, move->new_number));
}

void RunCase(benchmark::State& state, Databases& databases, const Case& c) {
  try {
    BenchDatabase& database = databases.Get(c.engine, c.rows);
    database.Settle();
    StatusOperations& operations = c.side == Side::kComponent ? database.Component()
                                   : c.side == Side::kFloor
                                       ? static_cast<StatusOperations&>(database.Floor())
                                       : database.SameWork();
    const StatusTree& tree = database.Tree();
    switch (c.operation) {
      case Operation::kGetDetail:
        return BenchGetDetail(state, operations, tree);
      case Operation::kGetDetailByNumber:
        return BenchGetDetailByNumber(state, operations, tree);
      case Operation::kGetList:
        return BenchGetList(state, operations, tree);
      case Operation::kCreate:
        return BenchCreate(state, operations, tree);
      case Operation::kUpdateRename:
        return BenchUpdateRename(state, operations, tree);
      case Operation::kUpdateMove:
        return BenchUpdateMove(state, operations, tree, c.subtree);
      case Operation::kDelete:
        return BenchDelete(state, operations, tree);
      case Operation::kPreviewMove:
        return BenchPreviewMove(state, database.Component(), tree, c.subtree, c.side);
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

// The subtree sizes moved on a table: 1% of it and the fixed sizes, where
// the tree has a subtree of that size.
std::vector<std::int32_t> MoveSizes(const StatusTree& tree) {
  std::vector<std::int32_t> sizes{static_cast<std::int32_t>(tree.Rows().size() / 100)};
  sizes.insert(sizes.end(), std::begin(kFixedSubtreeSizes), std::end(kFixedSubtreeSizes));
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  std::erase_if(sizes, [&tree](std::int32_t size) { return !tree.MoveOfSize(size); });
  return sizes;
}

std::vector<std::int32_t> PreviewSizes(const StatusTree& tree) {
  std::vector<std::int32_t> sizes(std::begin(kPreviewSubtreeSizes), std::end(kPreviewSubtreeSizes));
  std::erase_if(sizes, [&tree](std::int32_t size) { return !tree.MoveOfSize(size); });
  return sizes;
}

// Not a comparison: the heap a server-side list holds at most, which must
// not grow with the table (the client-side list holds every row).
void BenchServerSideListHeap(benchmark::State& state, Databases& databases, Engine engine,
                             std::int32_t rows) {
  try {
    BenchDatabase& database = databases.Get(engine, rows);
    std::size_t peak = 0;
    std::int64_t count = 0;
    for (auto _ : state)
      peak = std::max(peak, database.Component().PeakHeapOfServerSideList(&count));
    if (count != rows) state.SkipWithError("the list does not hold every row");
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void RegisterServerSideListHeap(Databases& databases, const std::vector<Engine>& engines) {
  for (const Engine engine : engines) {
    for (const std::int32_t rows : kTableSizes) {
      const std::string name =
          std::string("ServerSideListHeap/") + EngineName(engine) + "/rows:" + std::to_string(rows);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&databases, engine, rows](benchmark::State& state) {
                                     BenchServerSideListHeap(state, databases, engine, rows);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void RegisterCases(Databases& databases, const std::vector<Engine>& engines) {
  constexpr Operation kOperations[] = {Operation::kGetDetail,    Operation::kGetDetailByNumber,
                                       Operation::kGetList,      Operation::kCreate,
                                       Operation::kUpdateRename, Operation::kUpdateMove,
                                       Operation::kDelete,       Operation::kPreviewMove};
  for (const Operation operation : kOperations) {
    for (const Engine engine : engines) {
      for (const std::int32_t rows : kTableSizes) {
        const std::vector<std::int32_t> subtrees =
            operation == Operation::kUpdateMove    ? MoveSizes(databases.Tree(rows))
            : operation == Operation::kPreviewMove ? PreviewSizes(databases.Tree(rows))
                                                   : std::vector<std::int32_t>{0};
        for (const std::int32_t subtree : subtrees) {
          for (const Side side : {Side::kComponent, Side::kFloor, Side::kSameWork}) {
            // The preview's "floor" is the component's own move.
            if (operation == Operation::kPreviewMove && side == Side::kSameWork) continue;
            const Case c{operation, engine, rows, subtree, side};
            benchmark::RegisterBenchmark(
                c.Name().c_str(),
                [&databases, c](benchmark::State& state) { RunCase(state, databases, c); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The check that every side has the same effect

// Runs changes on every side of one database and compares the tables after
// each, then checks that undoing the change restores the table: the floors
// must do what the component does, and the benchmarks must leave no trace.
// The same-work floor must also write the component's log entries: as
// many, and the same apart from id and time.
class EffectCheck {
 public:
  using Apply = std::function<std::int32_t(StatusOperations&)>;
  using Undo = std::function<void(StatusOperations&, std::int32_t)>;

  EffectCheck(BenchDatabase& database, std::string engine)
      : database_(database), engine_(std::move(engine)), initial_(database.Floor().Snapshot()) {}

  // `apply` makes the change on a side and returns what `undo` needs to
  // take it back on the same side. The bare floor creates only beneath an
  // existing code; `bare_floor` false leaves it out.
  void Compare(const std::string& what, const Apply& apply, const Undo& undo,
               bool bare_floor = true) {
    StatusOperations* const sides[] = {&database_.Component(), &database_.Floor(),
                                       &database_.SameWork()};
    LoggingOperations& log = database_.SameWork();
    std::string table[3], entries[3];
    bool restored = true;
    for (std::size_t i = 0; i < 3; ++i) {
      if (i == 1 && !bare_floor) continue;
      const std::int64_t mark = log.LastLogId();
      const std::int32_t token = apply(*sides[i]);
      table[i] = database_.Floor().Snapshot();
      entries[i] = log.LogSince(mark);
      undo(*sides[i], token);
      restored = restored && database_.Floor().Snapshot() == initial_;
    }
    const bool floor_same = !bare_floor || table[1] == table[0];
    const bool same_work_same = table[2] == table[0];
    const bool log_same = entries[2] == entries[0] && !entries[0].empty();
    passed_ = passed_ && floor_same && same_work_same && log_same && restored;
    std::cout << engine_ << ' ' << what << ": floor " << Verdict(floor_same) << ", same_work "
              << Verdict(same_work_same) << ", log " << (log_same ? "same" : "DIFFERENT") << " ("
              << std::count(entries[0].begin(), entries[0].end(), '\n') << " entries), "
              << (restored ? "table restored" : "TABLE NOT RESTORED") << '\n';
    if (!floor_same) PrintFirstDifference(table[0], table[1], "floor");
    if (!same_work_same) PrintFirstDifference(table[0], table[2], "same_work");
    if (!log_same) PrintFirstDifference(entries[0], entries[2], "same_work log");
  }

  // Settling between runs must take the log back to what it held at the
  // start: the bench leaves nothing in it.
  void CheckLogCleared() {
    database_.Settle();
    const bool cleared = database_.SameWork().LogCount() == 0;
    passed_ = passed_ && cleared;
    std::cout << engine_ << " settled: " << (cleared ? "log empty" : "LOG NOT EMPTY") << '\n';
  }

  // `attempt` must be refused on every side, leaving table and log as they
  // were: the floors must make the component's checks too.
  void Refused(const std::string& what, const std::function<void(StatusOperations&)>& attempt) {
    StatusOperations* const sides[] = {&database_.Component(), &database_.SameWork()};
    LoggingOperations& log = database_.SameWork();
    bool refused = true;
    std::string reasons[2];
    for (std::size_t i = 0; i < 2; ++i) {
      const std::int64_t mark = log.LastLogId();
      try {
        attempt(*sides[i]);
        refused = false;
      } catch (const std::exception& error) {
        reasons[i] = error.what();
      }
      refused = refused && database_.Floor().Snapshot() == initial_ && log.LogSince(mark).empty();
    }
    passed_ = passed_ && refused;
    std::cout << engine_ << ' ' << what << ": "
              << (refused ? "refused by both" : "NOT REFUSED ALIKE") << " (" << reasons[0] << " / "
              << reasons[1] << ")\n";
  }

  [[nodiscard]] bool Passed() const { return passed_; }

 private:
  static const char* Verdict(bool same) { return same ? "same effect" : "DIFFERENT EFFECT"; }

  static void PrintFirstDifference(const std::string& component, const std::string& other,
                                   const std::string& side) {
    std::istringstream a(component), b(other);
    std::string line_a, line_b;
    while (true) {
      const bool more_a = static_cast<bool>(std::getline(a, line_a));
      const bool more_b = static_cast<bool>(std::getline(b, line_b));
      if (!more_a && !more_b) return;
      if (!more_a) line_a = "(no row)";
      if (!more_b) line_b = "(no row)";
      if (line_a != line_b) {
        std::cout << "  component: " << line_a << "\n  " << side << ": " << line_b << '\n';
        return;
      }
    }
  }

  BenchDatabase& database_;
  std::string engine_;
  std::string initial_;
  bool passed_ = true;
};

bool VerifySameEffect(BenchDatabase& database, Engine engine, std::int32_t rows) {
  const StatusTree& tree = database.Tree();
  FloorOperations& floor = database.Floor();
  EffectCheck check(database, std::string(EngineName(engine)) + " rows:" + std::to_string(rows));
  const auto no_undo = [](StatusOperations&, std::int32_t) {};
  const auto delete_leaf = [](StatusOperations& side, std::int32_t id) { side.DeleteLeaf(id); };
  const TreeRow& leaf = tree.RenameTarget();
  const NewStatus in_group = tree.NewLeaf();
  const NewStatus under_leaf{leaf.number + ".01", "新增 " + leaf.number + ".01", 0};
  const NewStatus at_top{"99", "新增 99", 1};
  for (const auto& [what, status] :
       {std::pair{"Create in a group", in_group}, std::pair{"Create under a leaf", under_leaf},
        std::pair{"Create at the top", at_top}}) {
    check.Compare(
        what, [&](StatusOperations& side) { return side.CreateLeaf(status); }, delete_leaf,
        status.number != at_top.number);
  }
  // The bare floor adds the row to delete where it can; at the top the
  // component does, and its log entry for that is the same for every side.
  for (const auto& [what, status] :
       {std::pair{"Delete from a group", in_group},
        std::pair{"Delete of an only child", under_leaf}, std::pair{"Delete at the top", at_top}}) {
    StatusOperations& creator = status.number == at_top.number
                                    ? static_cast<StatusOperations&>(database.Component())
                                    : floor;
    check.Compare(
        what,
        [&](StatusOperations& side) {
          side.DeleteLeaf(creator.CreateLeaf(status));
          return 0;
        },
        no_undo);
  }
  check.Compare(
      "UpdateRename",
      [&](StatusOperations& side) {
        side.Rename(leaf, leaf.name + " (改)");
        return 0;
      },
      [&](StatusOperations& side, std::int32_t) { side.Rename(leaf, leaf.name); });
  for (const std::int32_t size : MoveSizes(tree)) {
    const SubtreeMove move = *tree.MoveOfSize(size);
    const std::string& home = move.node->number;
    check.Compare(
        "UpdateMove of " + std::to_string(size) + " rows",
        [&](StatusOperations& side) {
          side.Move(*move.node, home, move.new_number);
          return 0;
        },
        [&](StatusOperations& side, std::int32_t) {
          side.Move(*move.node, move.new_number, home);
        });
  }
  const TreeRow& top = tree.Rows().front();
  check.Refused("Create of a taken code", [&](StatusOperations& side) {
    side.CreateLeaf({leaf.number, "x", 0});
  });
  check.Refused("Create under a missing code", [&](StatusOperations& side) {
    side.CreateLeaf({"98.01", "x", 0});
  });
  check.Refused("Delete of a status with children",
                [&](StatusOperations& side) { side.DeleteLeaf(top.id); });
  check.Refused("Move beneath itself",
                [&](StatusOperations& side) { side.Move(top, top.number, top.number + ".99"); });
  check.CheckLogCleared();
  return check.Passed();
}

// PostgreSQL takes part when a server is named and the component's
// provider can reach it.
std::optional<PostgresServer> UsablePostgres() {
  std::optional<PostgresServer> server = PostgresServer::FromEnvironment();
  if (!server) {
    std::cerr << "fastatus_bench: postgresql skipped: FASTATUS_PG_PORT is not set "
                 "(run through scripts/with-postgres.sh)\n";
    return std::nullopt;
  }
  try {
    auto connection = Connection::Create();
    connection->Open(server->ConnectString("postgres"));
  } catch (const std::exception& error) {
    std::cerr << "fastatus_bench: postgresql skipped: the component cannot connect: "
              << error.what() << '\n';
    return std::nullopt;
  }
  return server;
}

}  // namespace

}  // namespace fa::bench

// Besides Google Benchmark's flags, --verify runs no benchmark but checks,
// on every table, that both sides have the same effect and that each
// change is undone without a trace.
int main(int argc, char** argv) {
  using namespace fa::bench;
  const auto verify_flag = std::find(argv + 1, argv + argc, std::string_view("--verify"));
  const bool verify = verify_flag != argv + argc;
  if (verify) argc = static_cast<int>(std::remove(argv + 1, argv + argc, *verify_flag) - argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fa::DefaultComponents::Register();
  Databases databases(UsablePostgres());
  std::vector<Engine> engines{Engine::kSqlite};
  if (databases.HasPostgres()) engines.push_back(Engine::kPostgres);
  if (verify) {
    bool passed = true;
    try {
      for (const Engine engine : engines) {
        for (const std::int32_t rows : kTableSizes) {
          passed = VerifySameEffect(databases.Get(engine, rows), engine, rows) && passed;
        }
      }
    } catch (const std::exception& error) {
      std::cerr << "fastatus_bench: " << error.what() << '\n';
      return 1;
    }
    return passed ? 0 : 1;
  }
  RegisterCases(databases, engines);
  RegisterServerSideListHeap(databases, engines);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
