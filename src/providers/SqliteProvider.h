// The embedded default provider over the sqlite3 C API.
// Connection string: "Provider=SQLite;Data Source=FILE", optionally with
// "Journal Mode=..." (default WAL), "Synchronous=..." (default FULL) and
// "Busy Timeout=MILLISECONDS" (default 30000).
#pragma once

#include "ado/Provider.h"

namespace fa {

class SqliteProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const std::string& connect_string) override;
};

}  // namespace fa
