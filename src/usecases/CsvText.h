// Fields of CSV files written for spreadsheets: quoted as RFC 4180 has it
// (by libcsv), codes and formula-like texts kept as text.
#pragma once

#include <string>
#include <string_view>

namespace fa {

class CsvText {
 public:
  // `text` quoted, at the end of `line`.
  static void AppendQuoted(std::string& line, std::string_view text);
  // A code as a spreadsheet shows it as text (see StatusFile.h); nothing
  // for the empty code.
  static void AppendCode(std::string& line, std::string_view code);
  // A text that a spreadsheet would run as a formula is kept as text.
  static void AppendText(std::string& line, std::string_view text);
};

}  // namespace fa
