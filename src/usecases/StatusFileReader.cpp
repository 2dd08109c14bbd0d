#include "usecases/StatusFileReader.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "interfaces/GlobalUtility.h"
#include "status/StatusUpdate.h"
#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "StatusImport";
constexpr std::size_t kReadBlock = 1 << 16;

[[noreturn]] void Refuse(const std::string& label, std::size_t line, const std::string& reason) {
  throw ComError(kErrInvalidProcedureCall, kSource,
                 label + ":" + std::to_string(line) + ": " + reason);
}

[[noreturn]] void ReadFailed(const std::string& label, const std::string& reason) {
  throw ComError(kErrFail, kSource, label + ": " + reason);
}

// Whether `text` is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF. A file saved in a
// legacy code page (GBK, Big5, Latin-1) fails here instead of reaching the
// table as bytes no reader can show.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, least = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A row as either format gives it, before its values are checked.
struct RawRow {
  std::size_t line = 0;
  std::optional<std::string> number;  // none: null or absent
  std::optional<std::string> name;    // none: null or absent
  Variant depreciates;                // text, number or null
};

void CheckText(const std::string& label, std::size_t line, const char* what,
               const std::string& text, std::int32_t limit) {
  if (!IsUtf8(text)) Refuse(label, line, std::string(what) + " is not UTF-8 text");
  const std::int32_t length = GlobalUtility::TextLength(text);
  if (length > limit) {
    Refuse(label, line,
           std::string(what) + " is " + std::to_string(length) +
               " characters long; the column holds " + std::to_string(limit));
  }
}

// The flag as the column takes it: null for null or blank text, else the
// whole number it converts to as the platform converts.
Variant DepreciationFlag(const std::string& label, std::size_t line, const Variant& value) {
  if (value.IsEmptyOrNull() || (value.IsText() && TrimSpace(value.Text()).empty())) {
    return Variant::MakeNull();
  }
  Variant flag;
  if (ChangeType(flag, value, VT_I4) != kOk) {
    Refuse(label, line, "FWhetherDepr '" + value.ToText() + "' does not convert to a whole number");
  }
  return flag;
}

FileStatus Checked(const std::string& label, RawRow&& raw) {
  if (!raw.number || TrimSpace(*raw.number).empty()) Refuse(label, raw.line, "no code (FNumber)");
  CheckText(label, raw.line, "the code", *raw.number, StatusFile::kMaxNumberLength);
  CheckText(label, raw.line, "the code's last segment", StatusUpdate::GetShortNumber(*raw.number),
            StatusFile::kMaxShortNumberLength);
  FileStatus row{raw.line, std::move(*raw.number), Variant::MakeNull(), Variant::MakeNull()};
  if (raw.name) {
    CheckText(label, raw.line, "the name", *raw.name, StatusFile::kMaxNameLength);
    row.name = Variant(std::move(*raw.name));
  }
  row.depreciates = DepreciationFlag(label, raw.line, raw.depreciates);
  return row;
}

// The three columns read, by their place in StatusFile::kColumns.
enum Column : std::size_t { kNumber = 0, kName = 1, kDepreciates = 2, kColumnsRead = 3 };

std::optional<Column> ColumnNamed(std::string_view name) {
  for (std::size_t i = 0; i < kColumnsRead; ++i) {
    if (EqualsIgnoreCase(name, StatusFile::kColumns[i])) return static_cast<Column>(i);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// CSV, parsed by libcsv (strict: a stray quote is an error, not a guess).
//
// libcsv reports fields and row ends but not where they were, so the file
// is fed to it one line at a time. A row starts on the first line fed while
// no quoted field is open; whether one is open follows from the parity of
// the quotes fed so far, since strict parsing accepts quotes only in pairs
// around a field and doubled inside it.

class CsvRows {
 public:
  CsvRows(const std::string& label, const StatusFileReader::RowSink& take)
      : label_(label), take_(take) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
      ReadFailed(label_, "cannot start the CSV parser");
    }
    // A field keeps its spaces, as spreadsheets keep them: libcsv would
    // otherwise trim blanks and tabs from either end of an unquoted field.
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~CsvRows() { csv_free(&parser_); }
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;

  void Read(std::istream& in);

 private:
  // libcsv's callbacks. Nothing may unwind through C code: an error is
  // kept and raised once csv_parse has returned.
  static void OnField(void* data, std::size_t size, void* self);
  static void OnRowEnd(int terminator, void* self);
  template <typename Body>
  void Guarded(Body&& body);

  void FeedLine(std::string_view piece);
  void Finish();
  void TakeField(const char* data, std::size_t size);
  void TakeRow();
  void TakeHeader(std::size_t fields);
  [[nodiscard]] std::optional<std::string> Cell(Column column) const;

  csv_parser parser_{};
  const std::string& label_;
  const StatusFileReader::RowSink& take_;
  std::exception_ptr error_;

  std::size_t line_ = 1;      // the line being fed
  std::size_t row_line_ = 1;  // the line on which the current row started
  bool at_line_start_ = true;
  bool in_quotes_ = false;

  // The fields of the current row, kept from row to row with their
  // capacity; only the first `count_` belong to it.
  std::vector<std::string> cells_;
  std::vector<char> null_;
  std::size_t count_ = 0;

  std::size_t header_fields_ = 0;  // 0 until the header row is read
  std::size_t place_[kColumnsRead] = {};
};

void CsvRows::OnField(void* data, std::size_t size, void* self) {
  auto& rows = *static_cast<CsvRows*>(self);
  rows.Guarded([&] { rows.TakeField(static_cast<const char*>(data), size); });
}

void CsvRows::OnRowEnd(int /*terminator*/, void* self) {
  auto& rows = *static_cast<CsvRows*>(self);
  rows.Guarded([&] { rows.TakeRow(); });
}

template <typename Body>
void CsvRows::Guarded(Body&& body) {
  if (error_) return;
  try {
    body();
  } catch (...) {
    error_ = std::current_exception();
  }
}

void CsvRows::Read(std::istream& in) {
  std::vector<char> block(kReadBlock);
  bool first = true;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    std::string_view chunk(block.data(), static_cast<std::size_t>(in.gcount()));
    if (first && chunk.starts_with(StatusFile::kUtf8Bom)) {
      chunk.remove_prefix(StatusFile::kUtf8Bom.size());
    }
    first = false;
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, end == chunk.npos ? chunk.size() : end + 1);
      FeedLine(piece);
      chunk.remove_prefix(piece.size());
    }
  }
  if (in.bad()) ReadFailed(label_, std::strerror(errno));
  Finish();
}

void CsvRows::FeedLine(std::string_view piece) {
  if (at_line_start_ && !in_quotes_) row_line_ = line_;
  for (const char c : piece) in_quotes_ ^= (c == '"');
  if (csv_parse(&parser_, piece.data(), piece.size(), OnField, OnRowEnd, this) != piece.size()) {
    if (error_) std::rethrow_exception(error_);
    Refuse(label_, line_,
           "not CSV: a quote inside a field that is not quoted, or text after a closing quote "
           "(a field holding quotes must be quoted, each of its quotes doubled)");
  }
  if (error_) std::rethrow_exception(error_);
  at_line_start_ = piece.back() == '\n';
  if (at_line_start_) ++line_;
}

void CsvRows::Finish() {
  if (csv_fini(&parser_, OnField, OnRowEnd, this) != 0) {
    Refuse(label_, row_line_, "not CSV: a quoted field is not closed before the end of the file");
  }
  if (error_) std::rethrow_exception(error_);
  if (header_fields_ == 0) Refuse(label_, 1, "no header row");
}

void CsvRows::TakeField(const char* data, std::size_t size) {
  if (count_ == cells_.size()) {
    cells_.emplace_back();
    null_.push_back(0);
  }
  // CSV_EMPTY_IS_NULL: an empty field that was not quoted comes as null.
  null_[count_] = data == nullptr;
  cells_[count_].assign(data == nullptr ? "" : data, size);
  ++count_;
}

void CsvRows::TakeRow() {
  const std::size_t fields = count_;
  count_ = 0;  // the next row starts afresh, whatever happens to this one
  if (header_fields_ == 0) return TakeHeader(fields);
  if (fields != header_fields_) {
    Refuse(label_, row_line_,
           "the row has " + std::to_string(fields) + " fields where the header row has " +
               std::to_string(header_fields_));
  }
  RawRow raw{row_line_, Cell(kNumber), Cell(kName), Variant::MakeNull()};
  if (std::optional<std::string> flag = Cell(kDepreciates)) raw.depreciates = Variant(*flag);
  take_(Checked(label_, std::move(raw)));
}

void CsvRows::TakeHeader(std::size_t fields) {
  bool found[kColumnsRead] = {};
  for (std::size_t i = 0; i < fields; ++i) {
    const std::optional<Column> column = ColumnNamed(cells_[i]);
    if (!column) continue;
    if (found[*column]) {
      Refuse(label_, row_line_,
             std::string("the header row names ") + StatusFile::kColumns[*column] + " twice");
    }
    found[*column] = true;
    place_[*column] = i;
  }
  for (std::size_t i = 0; i < kColumnsRead; ++i) {
    if (!found[i]) {
      Refuse(label_, row_line_,
             std::string("the header row must name FNumber, FName and FWhetherDepr; ") +
                 StatusFile::kColumns[i] + " is missing");
    }
  }
  header_fields_ = fields;
}

std::optional<std::string> CsvRows::Cell(Column column) const {
  const std::size_t i = place_[column];
  if (null_[i] != 0) return std::nullopt;
  return StatusFile::CellText(cells_[i]);
}

// ---------------------------------------------------------------------------
// JSON, parsed by nlohmann-json's event (SAX) parser, so that the document
// is never held whole.

// An input iterator over a stream that counts the line breaks it has
// passed: at each event, the parser has read up to and including the
// token the event is for.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator() = default;
  CountingIterator(std::istream& in, std::size_t* line_breaks) : it_(in), breaks_(line_breaks) {}

  char operator*() const { return *it_; }
  CountingIterator& operator++() {
    if (*it_ == '\n') ++*breaks_;
    ++it_;
    return *this;
  }
  bool operator==(const CountingIterator& other) const { return it_ == other.it_; }

 private:
  std::istreambuf_iterator<char> it_;
  std::size_t* breaks_ = nullptr;
};

class JsonRows {
 public:
  using json = nlohmann::json;

  JsonRows(const std::string& label, const StatusFileReader::RowSink& take,
           const std::size_t& line_breaks)
      : label_(label), take_(take), line_breaks_(line_breaks) {}

  // The parser's events. Depth 0 is outside the array, 1 inside it, 2
  // inside a status, deeper inside a value of a key that is not read.
  bool null() { return Value(Variant::MakeNull()); }
  bool boolean(bool value) { return Value(Variant(std::int32_t{value ? 1 : 0}), "a truth value"); }
  bool number_integer(json::number_integer_t value) {
    return Value(Variant(std::int64_t{value}), "a number");
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return Value(Variant(static_cast<double>(value)), "a number");
  }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
    return Value(Variant(value), "a number");
  }
  bool string(json::string_t& value) { return Value(Variant(std::move(value))); }
  bool binary(json::binary_t& /*value*/) { return Value(Variant(), "binary"); }
  bool start_object(std::size_t /*elements*/);
  bool end_object();
  bool start_array(std::size_t /*elements*/);
  bool end_array();
  bool key(json::string_t& name);
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error);

 private:
  [[nodiscard]] std::size_t Line() const { return line_breaks_ + 1; }
  // A scalar: a value of the status's key, or an element where a status
  // belongs. `kind` names a value that is no text.
  bool Value(Variant value, const char* kind = nullptr);
  void Nested(const char* kind);

  const std::string& label_;
  const StatusFileReader::RowSink& take_;
  const std::size_t& line_breaks_;
  int depth_ = 0;
  RawRow row_;
  std::optional<Column> key_;  // the key whose value comes next, when read
  bool seen_[kColumnsRead] = {};
};

bool JsonRows::start_object(std::size_t /*elements*/) {
  if (depth_ == 0) Refuse(label_, Line(), "the file must hold a JSON array of statuses");
  if (depth_ == 2) Nested("an object");
  if (depth_ == 1) {
    row_ = RawRow{Line(), std::nullopt, std::nullopt, Variant::MakeNull()};
    std::fill(std::begin(seen_), std::end(seen_), false);
    key_.reset();
  }
  ++depth_;
  return true;
}

bool JsonRows::end_object() {
  if (--depth_ == 1) take_(Checked(label_, std::move(row_)));
  return true;
}

bool JsonRows::start_array(std::size_t /*elements*/) {
  if (depth_ == 1) Refuse(label_, Line(), "each element of the array must be an object");
  if (depth_ == 2) Nested("an array");
  ++depth_;
  return true;
}

bool JsonRows::end_array() {
  --depth_;
  return true;
}

bool JsonRows::key(json::string_t& name) {
  if (depth_ != 2) return true;
  key_ = ColumnNamed(name);
  if (key_) {
    if (seen_[*key_]) {
      Refuse(label_, Line(),
             std::string("the status names ") + StatusFile::kColumns[*key_] + " twice");
    }
    seen_[*key_] = true;
  }
  return true;
}

bool JsonRows::parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                           const nlohmann::detail::exception& error) {
  // The library's text begins with "[json.exception.parse_error.N] ".
  std::string_view what = error.what();
  if (const std::size_t end = what.find("] "); end != what.npos) what.remove_prefix(end + 2);
  Refuse(label_, Line(), "not JSON: " + std::string(what));
}

void JsonRows::Nested(const char* kind) {
  if (key_) {
    Refuse(label_, row_.line,
           std::string(StatusFile::kColumns[*key_]) + " is " + kind + ", not a single value");
  }
}

bool JsonRows::Value(Variant value, const char* kind) {
  if (depth_ == 0) Refuse(label_, Line(), "the file must hold a JSON array of statuses");
  if (depth_ == 1) Refuse(label_, Line(), "each element of the array must be an object");
  if (depth_ > 2 || !key_) return true;
  switch (*key_) {
    case kNumber:
    case kName:
      if (kind != nullptr) {
        // A code as a number would have lost its leading zeros already.
        Refuse(label_, row_.line,
               std::string(StatusFile::kColumns[*key_]) + " is " + kind + ", not a text");
      }
      if (!value.IsNull()) (*key_ == kNumber ? row_.number : row_.name) = value.Text();
      break;
    case kDepreciates:
      row_.depreciates = std::move(value);
      break;
    case kColumnsRead:
      break;
  }
  return true;
}

void ReadJson(std::istream& in, const std::string& label, const StatusFileReader::RowSink& take) {
  std::size_t line_breaks = 0;
  JsonRows rows(label, take, line_breaks);
  nlohmann::json::sax_parse(CountingIterator(in, &line_breaks), CountingIterator(), &rows);
  if (in.bad()) ReadFailed(label, std::strerror(errno));
}

}  // namespace

void StatusFileReader::Read(std::istream& in, const std::string& label, StatusFileFormat format,
                            const RowSink& take) {
  if (format == StatusFileFormat::kJson) {
    ReadJson(in, label, take);
  } else {
    CsvRows(label, take).Read(in);
  }
}

void StatusFileReader::Read(const std::string& path, StatusFileFormat format, const RowSink& take) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ReadFailed(path, std::string("cannot open: ") + std::strerror(errno));
  Read(in, path, format, take);
}

}  // namespace fa
