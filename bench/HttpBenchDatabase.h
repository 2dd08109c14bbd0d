// The database the HTTP benchmarks run on: a new one with the component's
// schema, a tree of statuses and a bearer token for user 1, removed when
// the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchPostgresDatabase.h"

namespace fa::bench {

enum class Engine { kSqlite, kPostgres };

const char* EngineName(Engine engine);

// One status as the benchmarks address it.
struct StoredStatus {
  std::int32_t id = 0;
  std::string number;
};

class HttpBenchDatabase {
 public:
  // `rows` statuses in code order: ten top codes, ten under each, the rest
  // as leaves spread evenly under those hundred. PostgreSQL is the server
  // that FASTATUS_PG_HOST/PORT/USER/PASSWORD name.
  HttpBenchDatabase(Engine engine, std::int32_t rows);
  ~HttpBenchDatabase();
  HttpBenchDatabase(const HttpBenchDatabase&) = delete;
  HttpBenchDatabase& operator=(const HttpBenchDatabase&) = delete;

  // The descriptor of user 1, as every command takes it.
  [[nodiscard]] const std::string& Descriptor() const { return descriptor_; }
  [[nodiscard]] const std::string& Token() const { return token_; }
  [[nodiscard]] const std::vector<StoredStatus>& Statuses() const { return statuses_; }
  // The hundred codes of the second level, under which new leaves go.
  [[nodiscard]] const std::vector<std::string>& Groups() const { return groups_; }

 private:
  void CreateEmpty();
  void Fill(std::int32_t rows);

  Engine engine_;
  std::filesystem::path folder_;  // SQLite's file lives here
  std::unique_ptr<testkit::ScratchPostgresDatabase> postgres_;
  std::string connect_string_;
  std::string descriptor_;
  std::string token_;
  std::vector<StoredStatus> statuses_;
  std::vector<std::string> groups_;
};

}  // namespace fa::bench
