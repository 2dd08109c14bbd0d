// A database of its own on the PostgreSQL server of PostgresServer, for one
// test or benchmark: made when the object is, dropped when it goes, so that
// runs side by side never meet.
#pragma once

#include <string>

namespace fa::testkit {

class ScratchPostgresDatabase {
 public:
  // Creates a database named UniqueName(prefix), in UTF-8. Raises the
  // server's error.
  explicit ScratchPostgresDatabase(const std::string& prefix);
  // Drops it, whoever is still connected; never throws.
  ~ScratchPostgresDatabase();
  ScratchPostgresDatabase(const ScratchPostgresDatabase&) = delete;
  ScratchPostgresDatabase& operator=(const ScratchPostgresDatabase&) = delete;

  [[nodiscard]] const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace fa::testkit
