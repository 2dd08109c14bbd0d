#include "usecases/StatusExport.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "ado/AdoConstants.h"
#include "status/CodeTree.h"
#include "status/StatusInfo.h"
#include "usecases/CsvText.h"
#include "usecases/ReplacementFile.h"
#include "values/ComError.h"

namespace fa {

namespace {

constexpr const char* kSource = "StatusExport";

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  throw ComError(kErrFail, kSource, what + ": " + reason);
}

// One status as read, the values of StatusFile::kColumns but the last.
struct ExportRow {
  // These refer to values of the recordset's current row, so an ExportRow is used up before
  // MoveNext.
  const Variant& number;
  const Variant& name;
  const Variant& depreciates;
  const Variant& level;
  const Variant& detail;
};

// ---------------------------------------------------------------------------
// CSV

void WriteCsvHeader(std::ostream& out) {
  std::string line(StatusFile::kUtf8Bom);
  for (const char* column : StatusFile::kColumns) {
    // The line already holds the byte order mark, so only a longer one has a column before it to
    // separate from.
    if (line.size() > StatusFile::kUtf8Bom.size()) line += ',';
    line += column;
  }
  out << line << "\r\n";
}

// Null values are empty fields that are not quoted, an empty name the
// quoted empty text, so that import tells them apart.
void WriteCsvRow(std::ostream& out, const ExportRow& row, std::string& line) {
  const std::string number = row.number.ToTextOrEmpty();
  line.clear();
  CsvText::AppendCode(line, number);
  line += ',';
  if (!row.name.IsEmptyOrNull()) {
    const std::string name = row.name.ToText();
    CsvText::AppendText(line, name);
  }
  for (const Variant* value : {&row.depreciates, &row.level, &row.detail}) {
    line += ',';
    line += value->ToTextOrEmpty();
  }
  line += ',';
  CsvText::AppendCode(line, CodeTree::ParentNumber(number));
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
  // Null and empty stay apart: a null name becomes null, an empty one "".
  if (value.IsEmptyOrNull()) return nullptr;
  return value.ToText();
}

nlohmann::ordered_json JsonCode(const std::string& code) {
  if (code.empty()) return nullptr;
  return code;
}

void WriteJsonRow(std::ostream& out, const ExportRow& row, bool first) {
  const std::string number = row.number.ToTextOrEmpty();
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

}  // namespace

std::size_t StatusExport::Write(const std::string& dsn, StatusFileFormat format,
                                std::ostream& out) {
  constexpr std::int32_t kAllColumns = 2;
  const auto rows = StatusInfo().GetList(dsn, kAllColumns, /*parent_id=*/0, "FNumber",
                                         /*include_parent=*/1, ado::adUseServer);
  const Fields fields = rows->GetFields();
  // place[i] is where the list has kColumns[i], so the list's own column order does not matter.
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
    // Checked at each row, so that a failed stream ends the export without reading the rest of the
    // table.
    if (!out) Fail("the export", "cannot write");
  }
  rows->Close();
  // A JSON row ends without a line break, so the closing bracket brings one, except after no rows,
  // where the opening bracket's line has just ended.
  if (!csv) out << (count == 0 ? "]\n" : "\n]\n");
  out.flush();
  if (!out) Fail("the export", "cannot write");
  return count;
}

std::size_t StatusExport::WriteFile(const std::string& dsn, StatusFileFormat format,
                                    const std::string& path) {
  ReplacementFile file(path, kSource);
  const std::size_t count = Write(dsn, format, file.Stream());
  file.Commit();
  return count;
}

}  // namespace fa
