// What one worker of the concurrency test did: the calls that succeeded,
// with the ids and the unique names they wrote, and the refusals by kind.
// Workers in other processes hand it back as text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace fa {
class ComError;
}

namespace fa::test {

struct StressRecord {
  struct Write {
    std::int32_t id = 0;
    std::string name;  // unique across all workers and calls
  };

  std::vector<Write> created;
  std::vector<Write> updated;  // renames and moves; every one writes a new name
  std::vector<std::int32_t> deleted;
  // Refused calls by kind: "<number> <SQLSTATE> <source>: <description
  // with codes and numbers blanked>".
  std::map<std::string, int> refused;
  int calls = 0;

  // One line per entry; Load reads what Save wrote.
  void Save(std::ostream& out) const;
  static StressRecord Load(std::istream& in);
  // Adds another worker's record to this one.
  void Merge(const StressRecord& other);
};

// Creates, renames, moves and deletes statuses in the small code space that
// every worker shares, picking among the rows it finds, until `seconds`
// have passed. `dsn` is the writer's descriptor, `connect_string` the
// database's (for finding rows). Names written are "w<worker>c<n>" and
// "w<worker>u<n>". Only the component's raised errors are caught.
StressRecord RunStressWorker(const std::string& dsn, const std::string& connect_string, int worker,
                             unsigned seed, double seconds);

// A refusal's kind, as StressRecord::refused counts it: the number,
// SQLSTATE and source, and the description with what varies from call to
// call (quoted codes, numbers) blanked.
std::string RefusalKind(const ComError& error);

// The codes the workers use: three levels under three tops.
const std::vector<std::string>& StressCodes();

}  // namespace fa::test
