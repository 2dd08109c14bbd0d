// fastatus_model: one long random sequence of writer calls on a fresh
// database, held against the in-memory model.
//
//   fastatus_model --engine sqlite|postgresql --seed S --calls N
//
// (or sqlite-odbc, postgresql-odbc: the same engines through ODBC).
// Exits 0 when the writer and the model agree on every call, 1 at the first
// divergence (which it prints), 2 on bad usage, 3 when the database fails
// outside the writer's calls.
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "ModelRun.h"
#include "TestDatabases.h"
#include "components/DefaultComponents.h"
#include "values/ComError.h"

namespace {

constexpr int kAgreed = 0;
constexpr int kDiverged = 1;
constexpr int kBadUsage = 2;
constexpr int kCouldNotRun = 3;

constexpr const char* kUsage =
    "usage: fastatus_model --engine sqlite|postgresql|sqlite-odbc|postgresql-odbc\n"
    "                      --seed S --calls N\n"
    "Runs N random create, update and delete calls (seed S) on a fresh database\n"
    "and compares each with the in-memory model of the usage-status tree.\n"
    "sqlite and postgresql use the native providers; sqlite-odbc and\n"
    "postgresql-odbc reach the same engines through ODBC.\n"
    "postgresql needs FASTATUS_PG_* in the environment (scripts/with-postgres.sh).\n"
    "Exit status: 0 no divergence, 1 divergence, 2 bad usage, 3 database failure.\n";

struct Options {
  fa::test::Engine engine = fa::test::Engine::kSqliteNative;
  std::uint32_t seed = 1;
  std::int64_t calls = 1000;
};

// Whole, non-negative decimal numbers only: "12x" or "-1" is a mistake,
// not 12 or a huge seed.
bool ParseNumber(std::string_view text, std::uint64_t limit, std::uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (result > limit) return false;
  *value = result;
  return true;
}

// Reads the options into `options`; false, with the reason in `error`, when
// they are not usable. `help` is set when --help was asked for.
bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error) {
  bool engine_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      *help = true;
      return true;
    }
    if (i + 1 >= argc) {
      *error = "missing value after " + std::string(option);
      return false;
    }
    const std::string_view value = argv[++i];
    std::uint64_t number = 0;
    if (option == "--engine") {
      if (value == "sqlite") {
        options->engine = fa::test::Engine::kSqliteNative;
      } else if (value == "postgresql") {
        options->engine = fa::test::Engine::kPostgresNative;
      } else if (value == "sqlite-odbc") {
        options->engine = fa::test::Engine::kSqliteOdbc;
      } else if (value == "postgresql-odbc") {
        options->engine = fa::test::Engine::kPostgresOdbc;
      } else {
        *error = "unknown engine " + std::string(value);
        return false;
      }
      engine_given = true;
    } else if (option == "--seed" && ParseNumber(value, UINT32_MAX, &number)) {
      options->seed = static_cast<std::uint32_t>(number);
    } else if (option == "--calls" && ParseNumber(value, INT64_MAX, &number) && number > 0) {
      options->calls = static_cast<std::int64_t>(number);
    } else {
      *error = "bad option or value: " + std::string(option) + " " + std::string(value);
      return false;
    }
  }
  if (!engine_given) *error = "--engine is required";
  return engine_given;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &help, &error)) {
    std::cerr << "fastatus_model: " << error << "\n" << kUsage;
    return kBadUsage;
  }
  if (help) {
    std::cout << kUsage;
    return kAgreed;
  }
  std::string why;
  if (!fa::test::EngineAvailable(options.engine, &why)) {
    std::cerr << "fastatus_model: " << why << "\n";
    return kBadUsage;
  }

  fa::DefaultComponents::Register();
  try {
    fa::test::TestDatabase db(options.engine);
    db.InstallSchema();
    fa::test::ModelRun run(db, options.seed);
    const fa::test::RunSummary summary = run.Run(options.calls);
    std::cout << "engine " << fa::test::EngineName(options.engine) << ", seed " << options.seed
              << ": " << summary.calls << " calls, " << summary.refused << " refused; "
              << summary.created << " created, " << summary.updated << " renamed, " << summary.moved
              << " moved, " << summary.deleted << " deleted; " << summary.card_changes
              << " card and " << summary.setting_changes << " setting changes; largest tree "
              << summary.largest_tree << " rows\n";
    for (const auto& [rule, count] : summary.refused_by_rule) {
      std::cout << "  refused, " << rule << ": " << count << "\n";
    }
    if (summary.divergence) {
      std::cout << "DIVERGENCE " << summary.divergence->Report() << "\n";
      return kDiverged;
    }
    std::cout << "no divergence\n";
    return kAgreed;
  } catch (const fa::ComError& failure) {
    // The database itself failed outside any writer call (set-up, reading
    // the rows): not a verdict on the writer.
    std::cerr << "fastatus_model: " << failure.Number() << " " << failure.Source() << ": "
              << failure.Description() << "\n";
    return kCouldNotRun;
  }
}
