// Usage statuses created from an exchange file (see StatusFile.h), through
// StatusUpdate::Create so that every check, the access right and the
// operation log apply as to any other caller, all in one transaction: the
// whole file or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "usecases/StatusFile.h"
#include "usecases/StatusFileReader.h"

namespace fa {

// What an import does with one row of the file.
enum class ImportAction {
  kCreate,  // no status has the code: StatusUpdate::Create
  kSkip,    // one has: left as it is
  kRename,  // one has, under another name, and names are to be updated:
            // StatusUpdate::Update with the code and the file's name
};

struct ImportStep {
  FileStatus row;
  ImportAction action = ImportAction::kCreate;
  std::int32_t id = 0;  // the FID of the status that has the code (kSkip, kRename)
};

// The codes of the rows, in the order they were handled (code order).
struct ImportOutcome {
  std::vector<std::string> created;
  std::vector<std::string> skipped;
  std::vector<std::string> renamed;
};

class StatusImport {
 public:
  struct Options {
    // Run everything, then roll it back: the outcome says what the import
    // would do, and nothing stays written, the log included.
    bool dry_run = false;
    // Rename a status whose code exists when the file names it otherwise,
    // instead of skipping it.
    bool update_names = false;
    // Called after each row is handled, with the rows handled and the rows
    // of the file; may be empty.
    std::function<void(std::size_t done, std::size_t total)> progress;
  };

  // Plan and Apply in one transaction (a TransactionScope, joined by every
  // call), completed at the end unless `options.dry_run`. Raises what Plan
  // and Apply raise, with nothing written. REQUIRES for a dry run: no
  // transaction of the caller's is open on this thread (the import's own
  // must be the one rolled back).
  static ImportOutcome Run(const std::string& dsn, const std::string& path, StatusFileFormat format,
                           const Options& options);

  // Reads the file at `path` (StatusFileReader), checks it against the
  // statuses that `dsn` reads (StatusInfo::GetList, so the caller needs the
  // right to read) and returns its rows ordered by code, so that parents
  // come before their children whatever the file's order, each with what
  // to do. Raises what the reader raises, and ComError
  // kErrInvalidProcedureCall, from "StatusImport", with the description
  // "<path>:<line>: <reason>" for a code that the file holds twice (the
  // later line) or whose parent code is neither in the table nor in the
  // file. Of several bad rows of one kind, the first in the file is named.
  // The rows are held once, in a deque: a vector would hold them twice
  // while it grows.
  static std::deque<ImportStep> Plan(const std::string& dsn, const std::string& path,
                                     StatusFileFormat format, bool update_names);

  // Carries out `steps` in their order through StatusUpdate::Create and
  // Update with `dsn`. Raises the error that a call raises, its number,
  // source and SQLSTATE kept and its description preceded by
  // "<path>:<line>: " for the row; the calls before it stay in the
  // transaction, which the caller must roll back (Run does).
  static ImportOutcome Apply(const std::string& dsn, const std::string& path,
                             const std::deque<ImportStep>& steps,
                             const std::function<void(std::size_t, std::size_t)>& progress);
};

}  // namespace fa
