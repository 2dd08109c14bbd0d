// The HTTP layer measured: GetDetail, GetList (the whole table on a
// client-side cursor) and Create through the real `fastatus serve` program
// over keep-alive connections, beside the same calls made in process
// (StatusInfo and StatusUpdate with the same descriptor), at 1, 8 and 64
// concurrent connections or threads, on SQLite and PostgreSQL; and GetDetail
// and Create over HTTP at 8 connections again while 256 idle and 32 slow
// connections are held open (ConnectionCrowd).
//
// Benchmarks are named Operation/engine/connections:N/side, side being
// "http" or "inprocess". Each is one closed-loop run (see LoadRun) of a
// fixed time after a warm-up; the counters are its throughput and latency
// percentiles, and the table printed at the end sets the two sides next to
// each other. Create adds new leaves under distinct groups and removes
// them, untimed, after the run, so every run sees the same table.
//
// PostgreSQL runs when FASTATUS_PG_HOST/PORT/USER/PASSWORD name a server
// (scripts/with-postgres.sh sets them). Besides Google Benchmark's flags:
// --seconds=S measured time of each run (2), --warmup=S its warm-up (0.5),
// --rows=N size of the table (1000). bench/http runs it all.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "ConnectionCrowd.h"
#include "HttpBenchDatabase.h"
#include "HttpSummary.h"
#include "LoadRun.h"
#include "ServerProcess.h"
#include "ado/AdoConstants.h"
#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "components/DefaultComponents.h"
#include "interfaces/PropertyDictionary.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"

namespace fa::bench {

namespace {

constexpr int kConnectionCounts[] = {1, 8, 64};
constexpr std::int32_t kAllColumns = 2;
// New leaves get codes of six digits and more; the table's own leaves have
// four, so the two never meet.
constexpr std::int64_t kFirstNewLeaf = 100'000;

// Healthz is no call of the component: the least an HTTP exchange with the
// server costs (no token, no database), measured over HTTP only, so that
// what the HTTP layer adds can be split into transport and the rest.
enum class Operation { kGetDetail, kGetList, kCreate, kHealthz };

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kGetDetail:
      return "GetDetail";
    case Operation::kGetList:
      return "GetList";
    case Operation::kCreate:
      return "Create";
    case Operation::kHealthz:
      return "Healthz";
  }
  return "?";
}

struct Settings {
  double seconds = 2.0;
  double warmup = 0.5;
  std::int32_t rows = 1'000;
};

// An engine ready to measure: its database and the server serving it.
struct Target {
  Engine engine;
  std::unique_ptr<HttpBenchDatabase> database;
  std::unique_ptr<testkit::ServerProcess> server;
};

struct Case {
  Operation operation;
  int connections;
  Side side;
};

std::string CaseName(Engine engine, const Case& c) {
  return std::string(OperationName(c.operation)) + "/" + EngineName(engine) +
         "/connections:" + std::to_string(c.connections) + "/" + SideName(c.side);
}

// The leaves one run created, removed after it.
struct CreatedIds {
  std::mutex mutex;
  std::vector<std::int32_t> ids;

  void Add(std::int32_t id) {
    const std::lock_guard lock(mutex);
    ids.push_back(id);
  }
};

// ---------------------------------------------------------------------------
// What each thread calls

// The ids thread `index` reads, in an order of its own so that threads do
// not read the same row at the same moment.
std::vector<std::int32_t> ReadOrder(const HttpBenchDatabase& database, int index) {
  std::vector<std::int32_t> ids;
  for (const StoredStatus& status : database.Statuses()) ids.push_back(status.id);
  const std::size_t step = 7919;  // a prime: the walk visits every row
  std::vector<std::int32_t> order;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    order.push_back(ids[(static_cast<std::size_t>(index) * 131 + i * step) % ids.size()]);
  }
  return order;
}

// A new leaf's code, unique in the process, under a group of thread
// `index`'s own so that threads do not queue for one parent row.
std::string NewLeafNumber(const HttpBenchDatabase& database, int index) {
  static std::atomic<std::int64_t> next{kFirstNewLeaf};
  const std::vector<std::string>& groups = database.Groups();
  return groups[static_cast<std::size_t>(index) % groups.size()] + "." + std::to_string(next++);
}

PropertyDictionary NewLeaf(const std::string& number) {
  PropertyDictionary prop;
  prop.SetValue("FNumber", Variant(number));
  prop.SetValue("FName", Variant("新增 " + number));
  prop.SetValue("FWhetherDepr", Variant(std::int32_t{1}));
  return prop;
}

std::int64_t ReadWholeList(const std::string& descriptor) {
  const auto rows = StatusInfo().GetList(descriptor, kAllColumns, 0, {}, 1, ado::adUseClient);
  std::int64_t count = 0;
  for (; !rows->Eof(); rows->MoveNext(), ++count) {
    for (const Variant& value : rows->CurrentRow()) benchmark::DoNotOptimize(value);
  }
  return count;
}

LoadRun::Call InProcessCall(Operation operation, const HttpBenchDatabase& database, int index,
                            CreatedIds& created) {
  const std::string& descriptor = database.Descriptor();
  switch (operation) {
    case Operation::kGetDetail:
      return [&descriptor, order = ReadOrder(database, index), next = std::size_t{0}]() mutable {
        benchmark::DoNotOptimize(StatusInfo().GetDetail(descriptor, order[next++ % order.size()]));
      };
    case Operation::kGetList:
      // Untimed: a list that misses rows would make the comparison meaningless.
      if (ReadWholeList(descriptor) != static_cast<std::int64_t>(database.Statuses().size())) {
        throw std::runtime_error("the list does not hold every row");
      }
      return [&descriptor] { benchmark::DoNotOptimize(ReadWholeList(descriptor)); };
    case Operation::kCreate:
      return [&database, &descriptor, &created, index] {
        created.Add(StatusUpdate().Create(descriptor, NewLeaf(NewLeafNumber(database, index))));
      };
    case Operation::kHealthz:
      break;
  }
  throw std::logic_error("no such call in process");
}

// A client as a deployed one behaves: one keep-alive connection, and
// TCP_NODELAY as curl and browsers set it, so that the client's own writes
// are never what is waited for.
std::shared_ptr<httplib::Client> MakeClient(int port, const std::string& token) {
  auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  // At 64 connections a connection may wait for a free worker for a while.
  client->set_read_timeout(120, 0);
  client->set_default_headers({{"Authorization", "Bearer " + token}});
  return client;
}

const std::string& Expect(const httplib::Result& result, int status) {
  if (!result) throw std::runtime_error("HTTP: " + httplib::to_string(result.error()));
  if (result->status != status) {
    throw std::runtime_error("HTTP " + std::to_string(result->status) + ": " +
                             result->body.substr(0, 200));
  }
  return result->body;
}

std::string LeafBody(const std::string& number) {
  return nlohmann::json{{"FNumber", number}, {"FName", "新增 " + number}, {"FWhetherDepr", 1}}
      .dump();
}

LoadRun::Call HttpCall(Operation operation, const Target& target, int index, CreatedIds& created) {
  const HttpBenchDatabase& database = *target.database;
  auto client = MakeClient(target.server->Port(), database.Token());
  switch (operation) {
    case Operation::kGetDetail:
      return [client, order = ReadOrder(database, index), next = std::size_t{0}]() mutable {
        const std::string path = "/api/statuses/" + std::to_string(order[next++ % order.size()]);
        Expect(client->Get(path.c_str()), 200);
      };
    case Operation::kGetList: {
      // Untimed: the answer must hold every row.
      const auto rows = nlohmann::json::parse(Expect(client->Get("/api/statuses"), 200));
      if (rows.size() != database.Statuses().size()) {
        throw std::runtime_error("the list does not hold every row");
      }
      return [client] { Expect(client->Get("/api/statuses"), 200); };
    }
    case Operation::kCreate:
      return [client, &database, &created, index] {
        const std::string& body =
            Expect(client->Post("/api/statuses", LeafBody(NewLeafNumber(database, index)),
                                "application/json"),
                   201);
        created.Add(nlohmann::json::parse(body).at("id").get<std::int32_t>());
      };
    case Operation::kHealthz:
      return [client] { Expect(client->Get("/healthz"), 200); };
  }
  throw std::logic_error("unknown operation");
}

// ---------------------------------------------------------------------------
// The benchmarks

void RemoveCreated(const HttpBenchDatabase& database, CreatedIds& created) {
  for (auto id = created.ids.rbegin(); id != created.ids.rend(); ++id) {
    StatusUpdate().Delete(database.Descriptor(), *id);
  }
  created.ids.clear();
}

void Report(benchmark::State& state, const std::string& name, const LoadResult& result) {
  state.counters["requests_per_second"] = result.requests_per_second;
  state.counters["p50_us"] = result.p50_us;
  state.counters["p90_us"] = result.p90_us;
  state.counters["p99_us"] = result.p99_us;
  state.counters["cpu_us_per_request"] = result.cpu_us_per_request;
  if (result.sampled_cpu_us_per_request > 0) {
    state.counters["server_cpu_us_per_request"] = result.sampled_cpu_us_per_request;
  }
  state.counters["requests"] = static_cast<double>(result.requests);
  state.counters["errors"] = static_cast<double>(result.errors);
  if (result.errors > 0) {
    std::cerr << "fastatus_bench_http: " << name << ": " << result.errors
              << " errors, the first: " << result.first_error << '\n';
  }
}

void RunCase(benchmark::State& state, const Settings& settings, const Target& target, const Case& c,
             HttpSummary& summary) {
  const LoadRun run(c.connections, std::chrono::duration<double>(settings.warmup),
                    std::chrono::duration<double>(settings.seconds));
  const HttpBenchDatabase& database = *target.database;
  const bool http = c.side != Side::kInProcess;
  for (auto _ : state) {
    CreatedIds created;
    const LoadRun::CallFactory factory = [&](int index) {
      return http ? HttpCall(c.operation, target, index, created)
                  : InProcessCall(c.operation, database, index, created);
    };
    const LoadRun::CpuSampler server_cpu = [&target] { return target.server->CpuSeconds(); };
    std::optional<ConnectionCrowd> crowd;
    if (c.side == Side::kHttpCrowded) {
      crowd.emplace(target.server->Port(), HttpSummary::kCrowdIdle, HttpSummary::kCrowdSlow);
    }
    const LoadResult result = run.Run(factory, http ? server_cpu : LoadRun::CpuSampler());
    crowd.reset();
    state.SetIterationTime(result.seconds);
    RemoveCreated(database, created);
    Report(state, CaseName(target.engine, c), result);
    if (result.requests == 0) {
      state.SkipWithError(("no request answered: " + result.first_error).c_str());
      return;
    }
    summary.Add({OperationName(c.operation), EngineName(target.engine), c.connections, c.side},
                result);
  }
}

void Guarded(benchmark::State& state, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void Register(const Settings& settings, const std::vector<Target>& targets, HttpSummary& summary) {
  constexpr Operation kOperations[] = {Operation::kGetDetail, Operation::kGetList,
                                       Operation::kCreate, Operation::kHealthz};
  for (const Operation operation : kOperations) {
    for (const Target& target : targets) {
      summary.Plan(OperationName(operation), EngineName(target.engine));
      for (const int connections : kConnectionCounts) {
        for (const Side side : {Side::kHttp, Side::kInProcess, Side::kHttpCrowded}) {
          if (operation == Operation::kHealthz && side == Side::kInProcess) continue;
          // Beside the crowd: a read and a write, at 8 connections.
          if (side == Side::kHttpCrowded && (connections != 8 || operation == Operation::kGetList ||
                                             operation == Operation::kHealthz)) {
            continue;
          }
          const Case c{operation, connections, side};
          benchmark::RegisterBenchmark(
              CaseName(target.engine, c).c_str(),
              [&settings, &target, c, &summary](benchmark::State& state) {
                Guarded(state, [&] { RunCase(state, settings, target, c, summary); });
              })
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Setting up

// Takes --NAME=VALUE out of the arguments; its value, when it was there.
std::optional<std::string> TakeFlag(int& argc, char** argv, std::string_view name) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.rfind(prefix, 0) != 0) continue;
    const std::string value(arg.substr(prefix.size()));
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    return value;
  }
  return std::nullopt;
}

Settings TakeSettings(int& argc, char** argv) {
  Settings settings;
  if (const auto value = TakeFlag(argc, argv, "seconds")) settings.seconds = std::stod(*value);
  if (const auto value = TakeFlag(argc, argv, "warmup")) settings.warmup = std::stod(*value);
  if (const auto value = TakeFlag(argc, argv, "rows")) settings.rows = std::stoi(*value);
  return settings;
}

// PostgreSQL takes part when a server is named and the component can reach it.
bool PostgresUsable() {
  if (Env("FASTATUS_PG_PORT").empty()) {
    std::cerr << "fastatus_bench_http: postgresql skipped: FASTATUS_PG_PORT is not set "
                 "(run through scripts/with-postgres.sh)\n";
    return false;
  }
  try {
    auto connection = Connection::Create();
    connection->Open("Provider=PostgreSQL;host=" + Env("FASTATUS_PG_HOST") + ";port=" +
                     Env("FASTATUS_PG_PORT") + ";dbname=postgres;user=" + Env("FASTATUS_PG_USER") +
                     ";password=" + Env("FASTATUS_PG_PASSWORD"));
  } catch (const std::exception& error) {
    std::cerr << "fastatus_bench_http: postgresql skipped: " << error.what() << '\n';
    return false;
  }
  return true;
}

std::string ServeProgram() {
  const std::string program = Env("FASTATUS_PROGRAM");
  return program.empty() ? FASTATUS_BINARY : program;
}

std::vector<Target> MakeTargets(const Settings& settings) {
  std::vector<Engine> engines{Engine::kSqlite};
  if (PostgresUsable()) engines.push_back(Engine::kPostgres);
  std::vector<Target> targets;
  for (const Engine engine : engines) {
    auto database = std::make_unique<HttpBenchDatabase>(engine, settings.rows);
    // Every client here, the crowd of idle and slow connections among them,
    // comes from the one loopback address.
    auto server = std::make_unique<testkit::ServerProcess>(
        ServeProgram(), database->Descriptor(),
        std::vector<std::string>{"--max-connections-per-client", "1024"});
    if (server->Port() <= 0) {
      throw std::runtime_error("fastatus serve reported no port: " + server->Log());
    }
    targets.push_back({engine, std::move(database), std::move(server)});
  }
  return targets;
}

}  // namespace

}  // namespace fa::bench

int main(int argc, char** argv) {
  using namespace fa::bench;
  // A connection the server closed must fail a call, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  const Settings settings = TakeSettings(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fa::DefaultComponents::Register();
  try {
    HttpSummary summary;
    // Servers stop (in the targets' destructors) before their databases go.
    const std::vector<Target> targets = MakeTargets(settings);
    Register(settings, targets, summary);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout.flush();
    summary.Print(std::cout);
  } catch (const std::exception& error) {
    std::cerr << "fastatus_bench_http: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
