/*
 * Turns recordsets, findings, changes and import results into text or JSON. The table writers
 * collect their rows as strings under a heading row and pass them to WriteAligned, which pads by
 * display width so that Chinese text lines up with Latin text. WriteTable and WriteTree read a
 * recordset from where it stands to its end and do not rewind it. In text output an empty or null
 * value becomes an empty cell.
 */
#include "OutputFormat.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace fa::cli {

namespace {

// The ranges of characters that a terminal draws two columns wide, such as Chinese characters,
// Hangul and full-width forms.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string Cell(const Variant& value) { return value.IsEmptyOrNull() ? "" : value.ToText(); }

// Taking the smaller of the two widths keeps the unsigned subtraction from wrapping round: text
// wider than the column gets no blanks instead of a huge number of them.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - std::min(width, OutputFormat::DisplayWidth(text)), ' ');
}

}  // namespace

std::size_t OutputFormat::DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte, and each following byte adds six more. For
    // the bytes E4 B8 AD the length is 3 and the mask 0x0F, which leaves 4; the next steps give
    // 0x138 and then 0x4E2D, a wide character that counts as 2.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // The second condition stops at the end of the text when the last sequence is cut short.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    width += IsWide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

void OutputFormat::WriteTable(Recordset& rows, std::ostream& out) {
  // Fetched once and read again after each MoveNext, so it has to follow the current row of the
  // recordset.
  const Fields fields = rows.GetFields();
  // Starts with the heading row, which is therefore printed even when there are no rows.
  std::vector<std::vector<std::string>> cells(1);
  for (std::size_t i = 0; i < fields.Count(); ++i) cells[0].push_back(fields.Item(i).Name());
  for (; !rows.Eof(); rows.MoveNext()) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < fields.Count(); ++i) row.push_back(Cell(fields.Item(i).Value()));
    cells.push_back(std::move(row));
  }
  WriteAligned(cells, out);
}

nlohmann::ordered_json OutputFormat::FindingsToJson(const std::vector<TreeFinding>& findings) {
  auto list = nlohmann::ordered_json::array();
  for (const TreeFinding& finding : findings) {
    list.push_back({{"FID", finding.id},
                    {"FNumber", finding.number},
                    {"rule", finding.rule},
                    {"stored", JsonValues::ToJson(finding.stored)},
                    {"expected", JsonValues::ToJson(finding.expected)}});
  }
  return {{"findings", list}};
}

void OutputFormat::WriteFindings(const std::vector<TreeFinding>& findings, std::ostream& out) {
  std::vector<std::vector<std::string>> cells = {{"FID", "FNumber", "rule", "stored", "expected"}};
  for (const TreeFinding& finding : findings) {
    cells.push_back({std::to_string(finding.id), finding.number, finding.rule, Cell(finding.stored),
                     Cell(finding.expected)});
  }
  WriteAligned(cells, out);
}

void OutputFormat::WriteChanges(const std::vector<RowChange>& changes, std::ostream& out) {
  std::vector<std::vector<std::string>> cells = {{"FID", "old code", "new code", "changed"}};
  for (const RowChange& change : changes) {
    // change.number is the code after the change. It is the old code too, unless FNumber is among
    // the changed columns. A row that went from 01.02 to 02.01 with FNumber and FName in before
    // shows 01.02, 02.01 and FNumber,FName.
    std::string old_code = change.number;
    std::string columns;
    for (const auto& [column, value] : change.before) {
      if (column == "FNumber") old_code = Cell(value);
      columns += (columns.empty() ? "" : ",") + column;
    }
    cells.push_back({std::to_string(change.id), old_code, change.number, columns});
  }
  WriteAligned(cells, out);
}

void OutputFormat::WriteColumnChanges(const std::vector<RowChange>& changes, std::ostream& out) {
  std::vector<std::vector<std::string>> cells = {{"FID", "FNumber", "column", "before", "after"}};
  for (const RowChange& change : changes) {
    // before and after are paired by position, so after needs an entry for each one in before,
    // with the columns in the same order. A change with an empty before gives no line.
    for (std::size_t i = 0; i < change.before.size(); ++i) {
      cells.push_back({std::to_string(change.id), change.number, change.before[i].first,
                       Cell(change.before[i].second), Cell(change.after[i].second)});
    }
  }
  WriteAligned(cells, out);
}

nlohmann::ordered_json OutputFormat::ImportToJson(const ImportOutcome& outcome, bool dry_run) {
  return {{"dry_run", dry_run},
          {"created", outcome.created},
          {"skipped", outcome.skipped},
          {"renamed", outcome.renamed}};
}

void OutputFormat::WriteImport(const ImportOutcome& outcome, bool dry_run, std::ostream& out) {
  if (dry_run) {
    std::vector<std::vector<std::string>> cells = {{"action", "FNumber"}};
    // The lines are grouped by action and do not follow the order of the file. The pairs hold
    // pointers, so the lists are not copied.
    for (const auto& [action, codes] :
         {std::pair{"create", &outcome.created}, std::pair{"skip", &outcome.skipped},
          std::pair{"rename", &outcome.renamed}}) {
      for (const std::string& code : *codes) cells.push_back({action, code});
    }
    WriteAligned(cells, out);
    out << "Dry run, nothing written: would create " << outcome.created.size() << ", skip "
        << outcome.skipped.size() << ", rename " << outcome.renamed.size() << ".\n";
    return;
  }
  out << "Created " << outcome.created.size() << ", skipped " << outcome.skipped.size()
      << ", renamed " << outcome.renamed.size() << ".\n";
}

void OutputFormat::WriteAligned(const std::vector<std::vector<std::string>>& cells,
                                std::ostream& out) {
  // Two passes are needed, as a column's width is known only after its last row has been measured.
  std::vector<std::size_t> widths;
  for (const auto& row : cells) {
    // Rows may differ in length; the widths grow to fit the longest.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
  }
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The last cell of a row is not padded, so lines do not end in filler blanks. Elsewhere, a
      // cell 2 columns wide in a column of 3 gets one blank and then the two that separate
      // columns.
      line += i + 1 == row.size() ? row[i] : Padded(row[i], widths[i]) + "  ";
    }
    out << line << '\n';
  }
}

void OutputFormat::WriteTree(Recordset& rows, std::ostream& out) {
  const Fields fields = rows.GetFields();
  std::vector<std::pair<std::string, std::string>> statuses;
  for (; !rows.Eof(); rows.MoveNext()) {
    statuses.emplace_back(Cell(fields.Item("FNumber").Value()), Cell(fields.Item("FName").Value()));
  }
  auto depth = [](const std::string& number) {
    return static_cast<std::size_t>(std::count(number.begin(), number.end(), '.'));
  };
  // Depth is the number of dots in a code, and indenting from the shallowest one puts a subtree at
  // the left margin: 01.02 has depth 1 and no indent, 01.02.03 has depth 2 and gets 2 * (2 - 1) =
  // 2 blanks. The rows are collected first because this minimum needs them all. Without rows it
  // stays at SIZE_MAX, but then the printing loop does not run.
  std::size_t shallowest = SIZE_MAX;
  for (const auto& status : statuses) shallowest = std::min(shallowest, depth(status.first));
  for (const auto& [number, name] : statuses) {
    out << std::string(2 * (depth(number) - shallowest), ' ') << number << "  " << name << '\n';
  }
}

void OutputFormat::WriteRecord(const PropertyDictionary& record, std::ostream& out) {
  std::size_t width = 0;
  for (const auto& entry : record.Entries()) width = std::max(width, entry.first.size());
  for (const auto& [key, value] : record.Entries()) {
    // The extra column is for the colon: if the longest key is FWhetherDepr, with 12 letters,
    // "FID:" is padded to 13.
    out << Padded(key + ":", width + 1) << ' ' << Cell(value) << '\n';
  }
}

}  // namespace fa::cli
