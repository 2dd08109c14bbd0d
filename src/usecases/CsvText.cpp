/*
 * Appends one CSV field to a line the caller builds, leaving commas and line ends to the caller.
 */
#include "usecases/CsvText.h"

#include <csv.h>

#include "usecases/StatusFile.h"

namespace fa {

void CsvText::AppendQuoted(std::string& line, std::string_view text) {
  // With no destination, csv_write only counts: a"b needs 6 bytes, its own three, two quotes
  // around it and one doubling its quote.
  const std::size_t size = csv_write(nullptr, 0, text.data(), text.size());
  const std::size_t at = line.size();
  line.resize(at + size);
  csv_write(line.data() + at, size, text.data(), text.size());
}

void CsvText::AppendCode(std::string& line, std::string_view code) {
  if (!code.empty()) AppendQuoted(line, StatusFile::AsTextFormula(code));
}

void CsvText::AppendText(std::string& line, std::string_view text) {
  AppendQuoted(line, StatusFile::LooksLikeFormula(text) ? StatusFile::AsTextFormula(text) : text);
}

}  // namespace fa
