// A file written whole or not at all: a new file beside the one it
// replaces, renamed over it when committed and removed otherwise.
#pragma once

#include <fstream>
#include <string>

namespace fa {

class ReplacementFile {
 public:
  // Creates the new file beside `path`. Raises ComError kErrFail from
  // `source` when it cannot be created or opened.
  ReplacementFile(std::string path, std::string source);
  // Removes the new file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  [[nodiscard]] std::ostream& Stream() { return stream_; }
  // Flushes, syncs and renames the new file over the path: after a crash
  // the path holds the old file or the whole new one, never a part. Raises
  // ComError kErrFail from the source when any step fails.
  void Commit();

 private:
  std::string path_;
  std::string source_;
  std::string temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace fa
