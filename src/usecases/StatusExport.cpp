#include "usecases/StatusExport.h"

#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "ado/AdoConstants.h"
#include "status/CodeTree.h"
#include "status/StatusInfo.h"
#include "values/ComError.h"

namespace fa {

namespace {

constexpr const char* kSource = "StatusExport";

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  throw ComError(kErrFail, kSource, what + ": " + reason);
}

// One status as read, the values of StatusFile::kColumns but the last.
struct ExportRow {
  const Variant& number;
  const Variant& name;
  const Variant& depreciates;
  const Variant& level;
  const Variant& detail;
};

std::string TextOf(const Variant& value) { return value.IsEmptyOrNull() ? "" : value.ToText(); }

// ---------------------------------------------------------------------------
// CSV

// `text` quoted as RFC 4180 has it, by libcsv, at the end of `line`.
void AppendQuoted(std::string& line, std::string_view text) {
  const std::size_t size = csv_write(nullptr, 0, text.data(), text.size());
  const std::size_t at = line.size();
  line.resize(at + size);
  csv_write(line.data() + at, size, text.data(), text.size());
}

// A code as a spreadsheet shows it as text: see StatusFile.h.
void AppendCode(std::string& line, std::string_view code) {
  if (!code.empty()) AppendQuoted(line, StatusFile::AsTextFormula(code));
}

void WriteCsvHeader(std::ostream& out) {
  std::string line(StatusFile::kUtf8Bom);
  for (const char* column : StatusFile::kColumns) {
    if (line.size() > StatusFile::kUtf8Bom.size()) line += ',';
    line += column;
  }
  out << line << "\r\n";
}

// Null values are empty fields that are not quoted, an empty name the
// quoted empty text, so that import tells them apart.
void WriteCsvRow(std::ostream& out, const ExportRow& row, std::string& line) {
  const std::string number = TextOf(row.number);
  line.clear();
  AppendCode(line, number);
  line += ',';
  if (!row.name.IsEmptyOrNull()) {
    const std::string name = row.name.ToText();
    AppendQuoted(line, StatusFile::LooksLikeFormula(name) ? StatusFile::AsTextFormula(name) : name);
  }
  for (const Variant* value : {&row.depreciates, &row.level, &row.detail}) {
    line += ',';
    line += TextOf(*value);
  }
  line += ',';
  AppendCode(line, CodeTree::ParentNumber(number));
  line += "\r\n";
  out << line;
}

// ---------------------------------------------------------------------------
// JSON: one object a line, so that an error in a hand-edited file names the
// status's own line.

nlohmann::ordered_json JsonInteger(const Variant& value) {
  if (value.IsEmptyOrNull()) return nullptr;
  return value.ToInt64();
}

nlohmann::ordered_json JsonText(const Variant& value) {
  if (value.IsEmptyOrNull()) return nullptr;
  return value.ToText();
}

nlohmann::ordered_json JsonCode(const std::string& code) {
  if (code.empty()) return nullptr;
  return code;
}

void WriteJsonRow(std::ostream& out, const ExportRow& row, bool first) {
  const std::string number = TextOf(row.number);
  const nlohmann::ordered_json object = {
      {"FNumber", number},
      {"FName", JsonText(row.name)},
      {"FWhetherDepr", JsonInteger(row.depreciates)},
      {"FLevel", JsonInteger(row.level)},
      {"FDetail", JsonInteger(row.detail)},
      {"ParentNumber", JsonCode(CodeTree::ParentNumber(number))},
  };
  try {
    out << (first ? "" : ",\n") << object.dump();
  } catch (const nlohmann::json::exception& error) {
    Fail("the status '" + number + "'", error.what());
  }
}

// ---------------------------------------------------------------------------
// A new file beside the one it replaces, renamed over it when committed and
// removed otherwise.

class ReplacementFile {
 public:
  explicit ReplacementFile(std::string path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  [[nodiscard]] std::ostream& Stream() { return stream_; }
  // Flushes, syncs and renames the new file over the path.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

// O_EXCL: the name is ours alone, and a link planted under it is not
// followed. The mode before the umask is that of any new file.
ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary_ = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) Fail(path_, std::string("cannot create a file beside it: ") + std::strerror(errno));
  ::close(fd);
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    std::remove(temporary_.c_str());
    Fail(temporary_, "cannot open for writing");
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
  if (stream_.fail()) Fail(temporary_, "cannot write");
  // Synced before the rename: after a crash the path holds the old file or
  // the whole new one, never a part.
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) Fail(temporary_, std::string("cannot sync: ") + std::strerror(errno));
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    Fail(path_, std::string("cannot replace: ") + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace

std::size_t StatusExport::Write(const std::string& dsn, StatusFileFormat format,
                                std::ostream& out) {
  constexpr std::int32_t kAllColumns = 2;
  const auto rows = StatusInfo().GetList(dsn, kAllColumns, /*parent_id=*/0, "FNumber",
                                         /*include_parent=*/1, ado::adUseServer);
  const Fields fields = rows->GetFields();
  std::size_t place[5];
  for (std::size_t i = 0; i < std::size(place); ++i) {
    const std::optional<std::size_t> found = fields.Find(StatusFile::kColumns[i]);
    if (!found) Fail("the list of statuses", std::string("no column ") + StatusFile::kColumns[i]);
    place[i] = *found;
  }
  const bool csv = format == StatusFileFormat::kCsv;
  if (csv) WriteCsvHeader(out);
  if (!csv) out << "[\n";
  std::size_t count = 0;
  std::string line;
  for (; !rows->Eof(); rows->MoveNext(), ++count) {
    const std::span<const Variant> values = rows->CurrentRow();
    const ExportRow row{values[place[0]], values[place[1]], values[place[2]], values[place[3]],
                        values[place[4]]};
    if (csv) {
      WriteCsvRow(out, row, line);
    } else {
      WriteJsonRow(out, row, count == 0);
    }
    if (!out) Fail("the export", "cannot write");
  }
  rows->Close();
  if (!csv) out << (count == 0 ? "]\n" : "\n]\n");
  out.flush();
  if (!out) Fail("the export", "cannot write");
  return count;
}

std::size_t StatusExport::WriteFile(const std::string& dsn, StatusFileFormat format,
                                    const std::string& path) {
  ReplacementFile file(path);
  const std::size_t count = Write(dsn, format, file.Stream());
  file.Commit();
  return count;
}

}  // namespace fa
