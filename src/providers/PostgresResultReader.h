// Whatever is reading the results of the command in progress on a
// PostgreSQL connection (a cursor fetching row by row).
#pragma once

namespace fa {

class PostgresResultReader {
 public:
  // Reads every remaining result into memory, so that the connection can
  // take another command; a failure is kept to be raised in its turn.
  virtual void ReadRemaining() noexcept = 0;

 protected:
  ~PostgresResultReader() = default;
};

}  // namespace fa
