/*
 * Turns history entries into CSV on a stream: a header, then a line per entry, built in one string
 * that is cleared and refilled. The header and the entry lines are put together separately and
 * must agree on the fields and their order. Commas are written whether or not a field has a value,
 * which keeps the field count constant.
 */
#include "usecases/HistoryCsv.h"

#include <ostream>
#include <string>

#include "usecases/CsvText.h"
#include "usecases/StatusFile.h"
#include "values/ComError.h"

namespace fa {

namespace {

// The value of `column` among `values`, as a field.
void AppendValue(std::string& line, const std::vector<std::pair<std::string, Variant>>& values,
                 std::string_view column) {
  for (const auto& [name, value] : values) {
    if (name != column || value.IsEmptyOrNull()) continue;
    if (column == "FNumber") {
      CsvText::AppendCode(line, value.ToText());
    } else {
      CsvText::AppendText(line, value.ToText());
    }
  }
}

std::string Header() {
  std::string line(StatusFile::kUtf8Bom);
  line += "change,at,user,action,FID,FNumber,machine,ip";
  for (const char* column : StatusHistory::kColumns) {
    // Two fields a column, before then after, the order in which AppendLine fills them.
    line += std::string(",") + column + " before," + column + " after";
  }
  return line + "\r\n";
}

void AppendLine(std::string& line, const HistoryEntry& entry) {
  line.clear();
  if (entry.change) line += std::to_string(*entry.change);
  line += ',' + entry.at + ',';
  if (entry.user) line += std::to_string(*entry.user);
  line += ',' + entry.action + ',' + std::to_string(entry.status_id) + ',';
  CsvText::AppendCode(line, entry.number);
  line += ',';
  // AppendText would turn an empty text into a quoted one, "", so the guard leaves the field bare.
  if (!entry.machine_name.empty()) CsvText::AppendText(line, entry.machine_name);
  line += ',';
  if (!entry.ip_address.empty()) CsvText::AppendText(line, entry.ip_address);
  for (const char* column : StatusHistory::kColumns) {
    line += ',';
    AppendValue(line, entry.before, column);
    line += ',';
    AppendValue(line, entry.after, column);
  }
  line += "\r\n";
}

}  // namespace

void HistoryCsv::Write(const std::vector<HistoryEntry>& entries, std::ostream& out,
                       const Progress& progress) {
  out << Header();
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AppendLine(line, entries[i]);
    out << line;
    // A failed stream ends the loop here, before progress counts the line.
    if (!out) throw ComError(kErrFail, "HistoryCsv", "the history: cannot write");
    if (progress) progress(i + 1, entries.size());
  }
  // Lines still buffered may fail only now, so the stream is checked once more after the flush.
  out.flush();
  if (!out) throw ComError(kErrFail, "HistoryCsv", "the history: cannot write");
}

}  // namespace fa
