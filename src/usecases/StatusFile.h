// The exchange file of usage statuses, as `fastatus export` writes it and
// `fastatus import` reads it: what the two sides must agree on.
//
// CSV: UTF-8 with a byte order mark (so that Excel takes it for UTF-8), a
// header row naming the columns, rows ended by CRLF and fields quoted as
// RFC 4180 has it. A spreadsheet turns a plain "01" into the number 1 (and
// "01.02" into a number or a date) whether it is quoted or not, so codes
// are written as spreadsheet text formulas, ="01", which Excel, LibreOffice
// Calc and Google Sheets show as the text 01. A name that a spreadsheet
// would take for a formula (it begins with = + - @, a tab or a carriage
// return) is written the same way, so that it is shown rather than run.
// JSON: an array of objects keyed by the column names, one object a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fa {

enum class StatusFileFormat { kCsv, kJson };

class StatusFile {
 public:
  // The columns, in the order they are written. The last three describe
  // the row's place for whoever reads the file; import takes its place from
  // the code and reads only the first three.
  static constexpr const char* kColumns[] = {"FNumber", "FName",   "FWhetherDepr",
                                             "FLevel",  "FDetail", "ParentNumber"};
  static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

  // The longest code, name and last segment of a code the table's columns
  // hold, in characters.
  static constexpr std::int32_t kMaxNumberLength = 80;
  static constexpr std::int32_t kMaxNameLength = 80;
  static constexpr std::int32_t kMaxShortNumberLength = 40;

  // The format named "csv" or "json" (any case); none for another name.
  static std::optional<StatusFileFormat> ParseFormat(std::string_view name);
  // The format a file's extension names (.csv or .json, any case); none
  // for another extension or none.
  static std::optional<StatusFileFormat> FormatOfPath(std::string_view path);

  // `text` as a spreadsheet text formula: ="text", its quotes doubled.
  static std::string AsTextFormula(std::string_view text);
  // Whether a spreadsheet would take a cell holding `text` for a formula.
  static bool LooksLikeFormula(std::string_view text);
  // The text a CSV cell stands for: the text of a spreadsheet text formula
  // (="...", every inner quote doubled), any other cell as it is.
  static std::string CellText(std::string_view cell);
};

}  // namespace fa
