// Every usage status written to an exchange file (see StatusFile.h), for
// the people who keep the tree in a spreadsheet or move it between
// databases: what StatusImport reads back.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "usecases/StatusFile.h"

namespace fa {

class StatusExport {
 public:
  // Writes every status (the row with FID 0 aside), ordered by code, to
  // `out` in `format`, with the columns of StatusFile::kColumns, and
  // returns how many it wrote. ParentNumber is the code without its last
  // segment (empty, or null in JSON, at the top). The rows are read one at
  // a time through StatusInfo::GetList with `dsn` (a server-side cursor),
  // so the caller needs the right to read and memory does not grow with
  // the table. Raises what GetList raises; ComError kErrFail, from
  // "StatusExport", when `out` fails or a text is not UTF-8 (JSON).
  static std::size_t Write(const std::string& dsn, StatusFileFormat format, std::ostream& out);

  // The same into the file at `path`, which is replaced only once the whole
  // export is written: the rows go to a new file beside it, synced and
  // renamed over `path` at the end. On any error `path` is as it was and
  // the new file is removed. Raises as Write does, and kErrFail when the
  // file cannot be created, written or renamed.
  static std::size_t WriteFile(const std::string& dsn, StatusFileFormat format,
                               const std::string& path);
};

}  // namespace fa
