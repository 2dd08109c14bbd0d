// Import of a whole file measured beside its floor: the same Create calls,
// in code order, in one TransactionScope, from rows already in memory.
// What import adds (reading the file, checking it, ordering it, reading the
// table's codes) is also measured on its own, as StatusImport::Plan, with
// the most heap it held, which must grow with the rows and stay near the
// size of the file: the file is streamed, and the rows are held once.
//
// Benchmarks are named Kind/engine/rows:N[/format]: Import (the whole
// command's work, committed), Creates (the floor) and Plan (import's own
// work). Every timed run starts on a new, empty database, made untimed.
// PostgreSQL runs when FASTATUS_PG_HOST/PORT/USER/PASSWORD name a server
// (scripts/with-postgres.sh sets them). Run with
// --benchmark_repetitions=N to get medians.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PostgresServer.h"
#include "ScratchPostgresDatabase.h"
#include "StatusRow.h"
#include "UniqueName.h"
#include "ado/Connection.h"
#include "ado/SessionPool.h"
#include "components/DefaultComponents.h"
#include "data/SchemaInstaller.h"
#include "interfaces/PropertyDictionary.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusImport.h"

// ---------------------------------------------------------------------------
// Heap accounting: every C++ allocation of the process counted, so that a
// benchmark can read the most heap held during its run.

namespace {

std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* Counted(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  const std::size_t now = heap_in_use += malloc_usable_size(memory);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return memory;
}

void Uncounted(void* memory) {
  if (memory == nullptr) return;
  heap_in_use -= malloc_usable_size(memory);
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* memory) noexcept { Uncounted(memory); }
void operator delete[](void* memory) noexcept { Uncounted(memory); }
void operator delete(void* memory, std::size_t) noexcept { Uncounted(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Uncounted(memory); }

namespace fa::bench {

namespace {

constexpr std::int32_t kRowCounts[] = {10'000, 100'000};

enum class Engine { kSqlite, kPostgres };

const char* EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "sqlite" : "postgresql";
}

using testkit::StatusRow;

// A tree of exactly `count` rows in code order: ten top codes, ten codes
// under each, and the rest as leaves spread evenly under those hundred.
std::vector<StatusRow> MakeTree(std::int32_t count) {
  std::vector<StatusRow> rows;
  const auto add = [&](std::string number) {
    StatusRow& row = rows.emplace_back();
    row.number = number;
    row.name = "状态 " + number + " 名称";
    row.whether_depr = static_cast<std::int32_t>((rows.size() - 1) % 2);
  };
  const std::int32_t leaves = count - 110;
  for (std::int32_t top = 1; top <= 10; ++top) {
    const std::string top_number = ZeroPadded(top, 2);
    add(top_number);
    for (std::int32_t middle = 1; middle <= 10; ++middle) {
      const std::string middle_number = top_number + "." + ZeroPadded(middle, 2);
      add(middle_number);
      const std::int32_t group = (top - 1) * 10 + (middle - 1);
      const std::int32_t first = leaves * group / 100;
      const std::int32_t last = leaves * (group + 1) / 100;
      for (std::int32_t leaf = 1; leaf <= last - first; ++leaf) {
        add(middle_number + "." + ZeroPadded(leaf, 4));
      }
    }
  }
  return rows;
}

// The rows as export writes them, in a shuffled order, so that the import
// has the ordering to do.
void WriteFile(const std::vector<StatusRow>& tree, StatusFileFormat format,
               const std::string& path) {
  std::vector<const StatusRow*> order;
  for (const StatusRow& row : tree) order.push_back(&row);
  std::shuffle(order.begin(), order.end(), std::mt19937(20240229));
  std::ofstream out(path, std::ios::binary);
  if (format == StatusFileFormat::kCsv) {
    out << StatusFile::kUtf8Bom << "FNumber,FName,FWhetherDepr,FLevel,FDetail,ParentNumber\r\n";
    for (const StatusRow* row : order) {
      out << "\"=\"\"" << row->number << "\"\"\",\"" << row->name << "\"," << row->whether_depr
          << ",0,0,\r\n";
    }
  } else {
    out << "[\n";
    for (std::size_t i = 0; i < order.size(); ++i) {
      out << (i == 0 ? "" : ",\n") << "{\"FNumber\":\"" << order[i]->number << "\",\"FName\":\""
          << order[i]->name << "\",\"FWhetherDepr\":" << order[i]->whether_depr << "}";
    }
    out << "\n]\n";
  }
}

// A new, empty database with the component's schema, removed when the
// object goes.
class EmptyDatabase {
 public:
  EmptyDatabase(Engine engine, const std::filesystem::path& folder) : engine_(engine) {
    if (engine == Engine::kSqlite) {
      file_ = (folder / (testkit::UniqueName("fastatus_import_") + ".db")).string();
      connect_string_ = "Provider=SQLite;Data Source=" + file_;
    } else {
      postgres_ = std::make_unique<testkit::ScratchPostgresDatabase>("fastatus_import_");
      connect_string_ = testkit::PostgresServer::NativeConnectString(postgres_->Name());
    }
    TransactionScope scope;
    auto connection = Connection::Create();
    connection->Open(connect_string_);
    SchemaInstaller::Install(*connection);
    scope.Complete();
  }
  ~EmptyDatabase() {
    // Pooled sessions still point at the database; close them before it
    // goes (with the member, after this body).
    SessionPool::Instance().Clear();
    if (!file_.empty()) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(file_ + suffix, ignored);
      }
    }
  }
  EmptyDatabase(const EmptyDatabase&) = delete;
  EmptyDatabase& operator=(const EmptyDatabase&) = delete;

  [[nodiscard]] std::string Descriptor() const {
    const bool postgres = engine_ == Engine::kPostgres;
    return "ConnectString={" + connect_string_ +
           "};LANGUAGE=CHS;UserID=1;DBMS Name=" + (postgres ? "PostgreSQL" : "SQLite") +
           ";DBMS Version=" + (postgres ? "15" : "3");
  }

 private:
  Engine engine_;
  std::string connect_string_;
  std::string file_;
  std::unique_ptr<testkit::ScratchPostgresDatabase> postgres_;
};

// The trees and their files, made once for the whole run.
class Inputs {
 public:
  Inputs() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fastatus-bench-import.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
    folder_ = pattern;
    for (const std::int32_t count : kRowCounts) {
      trees_.emplace(count, MakeTree(count));
      for (const StatusFileFormat format : {StatusFileFormat::kCsv, StatusFileFormat::kJson}) {
        WriteFile(trees_.at(count), format, Path(count, format));
      }
    }
  }
  ~Inputs() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;

  [[nodiscard]] const std::vector<StatusRow>& Tree(std::int32_t count) const {
    return trees_.at(count);
  }
  [[nodiscard]] std::string Path(std::int32_t count, StatusFileFormat format) const {
    return (folder_ / ("statuses_" + std::to_string(count) +
                       (format == StatusFileFormat::kCsv ? ".csv" : ".json")))
        .string();
  }
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::map<std::int32_t, std::vector<StatusRow>> trees_;
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole import as StatusImport::Run does it, with the time of its two
// halves as counters: Plan (import's own work) and Apply (the calls).
void BenchImport(benchmark::State& state, const Inputs& inputs, Engine engine, std::int32_t count,
                 StatusFileFormat format) {
  double plan_seconds = 0;
  double apply_seconds = 0;
  for (auto _ : state) {
    const EmptyDatabase database(engine, inputs.Folder());
    const std::string path = inputs.Path(count, format);
    ImportOutcome outcome;
    state.SetIterationTime(Seconds([&] {
      TransactionScope scope;
      std::deque<ImportStep> steps;
      plan_seconds =
          Seconds([&] { steps = StatusImport::Plan(database.Descriptor(), path, format, false); });
      apply_seconds = Seconds(
          [&] { outcome = StatusImport::Apply(database.Descriptor(), path, steps, nullptr); });
      scope.Complete();
    }));
    if (outcome.created.size() != static_cast<std::size_t>(count)) {
      state.SkipWithError("the import did not create every row");
    }
  }
  state.counters["plan_ms"] = plan_seconds * 1000;
  state.counters["apply_ms"] = apply_seconds * 1000;
}

// The floor: each row's dictionary built as any caller of Create builds
// it, the calls in code order, one transaction.
void BenchCreates(benchmark::State& state, const Inputs& inputs, Engine engine,
                  std::int32_t count) {
  const std::vector<StatusRow>& rows = inputs.Tree(count);
  for (auto _ : state) {
    const EmptyDatabase database(engine, inputs.Folder());
    state.SetIterationTime(Seconds([&] {
      TransactionScope scope;
      StatusUpdate writer;
      for (const StatusRow& row : rows) {
        PropertyDictionary prop;
        prop.SetValue("FNumber", Variant(row.number));
        prop.SetValue("FName", Variant(row.name));
        prop.SetValue("FWhetherDepr", Variant(row.whether_depr));
        writer.Create(database.Descriptor(), prop);
      }
      scope.Complete();
    }));
  }
}

// Import's own work on an empty table, with the most heap it held beyond
// what the process held before.
void BenchPlan(benchmark::State& state, const Inputs& inputs, Engine engine, std::int32_t count,
               StatusFileFormat format) {
  const std::string path = inputs.Path(count, format);
  std::size_t peak = 0;
  for (auto _ : state) {
    const EmptyDatabase database(engine, inputs.Folder());
    TransactionScope scope;  // never completed, as in a dry run
    const std::size_t before = heap_in_use.load();
    heap_peak = before;
    std::size_t steps = 0;
    state.SetIterationTime(Seconds(
        [&] { steps = StatusImport::Plan(database.Descriptor(), path, format, false).size(); }));
    peak = std::max(peak, heap_peak.load() - before);
    if (steps != static_cast<std::size_t>(count)) state.SkipWithError("rows lost");
  }
  const auto file_bytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["file_bytes"] = file_bytes;
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_heap_per_row"] = static_cast<double>(peak) / count;
  state.counters["peak_heap_per_file_byte"] = static_cast<double>(peak) / file_bytes;
}

const char* FormatName(StatusFileFormat format) {
  return format == StatusFileFormat::kCsv ? "csv" : "json";
}

// Runs a benchmark's body; a raised error ends that benchmark alone, with
// its text in the report.
void Guarded(benchmark::State& state, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void Register(const Inputs& inputs, const std::vector<Engine>& engines) {
  const auto timed = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  for (const Engine engine : engines) {
    for (const std::int32_t count : kRowCounts) {
      const std::string suffix =
          std::string("/") + EngineName(engine) + "/rows:" + std::to_string(count);
      for (const StatusFileFormat format : {StatusFileFormat::kCsv, StatusFileFormat::kJson}) {
        timed(benchmark::RegisterBenchmark(
            ("Import" + suffix + "/" + FormatName(format)).c_str(),
            [&inputs, engine, count, format](benchmark::State& state) {
              Guarded(state, [&] { BenchImport(state, inputs, engine, count, format); });
            }));
        timed(benchmark::RegisterBenchmark(
            ("Plan" + suffix + "/" + FormatName(format)).c_str(),
            [&inputs, engine, count, format](benchmark::State& state) {
              Guarded(state, [&] { BenchPlan(state, inputs, engine, count, format); });
            }));
      }
      timed(benchmark::RegisterBenchmark(
          ("Creates" + suffix).c_str(), [&inputs, engine, count](benchmark::State& state) {
            Guarded(state, [&] { BenchCreates(state, inputs, engine, count); });
          }));
    }
  }
}

}  // namespace

}  // namespace fa::bench

int main(int argc, char** argv) {
  using namespace fa::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fa::DefaultComponents::Register();
  std::vector<Engine> engines{Engine::kSqlite};
  if (!Env("FASTATUS_PG_PORT").empty()) engines.push_back(Engine::kPostgres);
  const Inputs inputs;
  Register(inputs, engines);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
