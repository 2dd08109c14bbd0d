#include "usecases/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "values/ComError.h"

namespace fa {

namespace {

[[noreturn]] void Fail(const std::string& source, const std::string& what,
                       const std::string& reason) {
  throw ComError(kErrFail, source, what + ": " + reason);
}

}  // namespace

// O_EXCL: the name is ours alone, and a link planted under it is not
// followed. The mode before the umask is that of any new file.
ReplacementFile::ReplacementFile(std::string path, std::string source)
    : path_(std::move(path)), source_(std::move(source)) {
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary_ = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0)
    Fail(source_, path_, std::string("cannot create a file beside it: ") + std::strerror(errno));
  ::close(fd);
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    std::remove(temporary_.c_str());
    Fail(source_, temporary_, "cannot open for writing");
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) {
    stream_.close();
    std::remove(temporary_.c_str());
  }
}

void ReplacementFile::Commit() {
  stream_.close();
  if (stream_.fail()) Fail(source_, temporary_, "cannot write");
  // Synced before the rename: after a crash the path holds the old file or
  // the whole new one, never a part.
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) Fail(source_, temporary_, std::string("cannot sync: ") + std::strerror(errno));
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    Fail(source_, path_, std::string("cannot replace: ") + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace fa
