// What the handles of one ODBC connection share: whether the connection was
// seen lost, and how its driver's general errors are to be read.
#pragma once

#include <atomic>

namespace fa {

class OdbcLink {
 public:
  OdbcLink() = default;
  OdbcLink(const OdbcLink&) = delete;
  OdbcLink& operator=(const OdbcLink&) = delete;

  // A pool may ask from another thread than the one using the session, so
  // the flag is atomic.
  void MarkLost() { lost_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool Lost() const { return lost_.load(std::memory_order_relaxed); }

  // The SQLite ODBC driver reports every engine error as the general
  // SQLSTATE HY000 and puts the kind in the native code; when set, such
  // records are given the SQLSTATE the native code stands for.
  void ReadGeneralErrorsAsSqlite() { sqlite_codes_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool ReadsGeneralErrorsAsSqlite() const {
    return sqlite_codes_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> lost_{false};
  std::atomic<bool> sqlite_codes_{false};
};

}  // namespace fa
