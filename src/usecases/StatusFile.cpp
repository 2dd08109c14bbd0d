/*
 * Recognises an exchange format by its name or a path's extension, and converts texts to and from
 * spreadsheet text formulas: CellText undoes AsTextFormula and returns cells of another shape
 * unchanged.
 */
#include "usecases/StatusFile.h"

#include "values/Text.h"

namespace fa {

std::optional<StatusFileFormat> StatusFile::ParseFormat(std::string_view name) {
  if (EqualsIgnoreCase(name, "csv")) return StatusFileFormat::kCsv;
  if (EqualsIgnoreCase(name, "json")) return StatusFileFormat::kJson;
  return std::nullopt;
}

std::optional<StatusFileFormat> StatusFile::FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/data.d/list" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  return ParseFormat(path.substr(dot + 1));
}

std::string StatusFile::AsTextFormula(std::string_view text) {
  std::string formula = "=\"";
  for (const char c : text) {
    formula += c;
    if (c == '"') formula += '"';
  }
  formula += '"';
  return formula;
}

bool StatusFile::LooksLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string StatusFile::CellText(std::string_view cell) {
  // At least three characters: in =" alone, one quote would be both the opening and the closing
  // one, and size() - 3 would wrap around.
  if (cell.size() < 3 || !cell.starts_with("=\"") || !cell.ends_with('"')) return std::string(cell);
  const std::string_view inner = cell.substr(2, cell.size() - 3);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      // A lone quote ends the formula's text early: no text formula.
      if (i + 1 == inner.size() || inner[i + 1] != '"') return std::string(cell);
      // Passes over the first quote of a pair, so ="a""b" gives a"b.
      ++i;
    }
    text += inner[i];
  }
  return text;
}

}  // namespace fa
