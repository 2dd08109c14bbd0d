/*
 * Runs random creates, updates and deletes against a status table for a set time and records how
 * each write ended. Every round reads the table afresh, picks one write, then stores either the
 * change made or the kind of error it raised. A record can be saved as lines of text, loaded back
 * and merged with others, so that several workers' results add up to one.
 */
#include "StressRecord.h"

#include <cctype>
#include <chrono>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>

#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "status/StatusUpdate.h"
#include "values/ComError.h"

namespace fa::test {

namespace {

struct Row {
  std::int32_t id;
  std::string code;
};

std::vector<Row> CurrentRows(const std::string& connect_string) {
  auto connection = Connection::Create();
  connection->Open(connect_string);
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  // The row with FID 0 is left out, so no worker picks it to update or delete.
  rows->Open("SELECT FID, FNumber FROM t_FAStatus WHERE FID <> 0", connection);
  std::vector<Row> found;
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto fields = rows->GetFields();
    found.push_back(Row{fields.Item(std::size_t{0}).Value().ToInt32(),
                        fields.Item(std::size_t{1}).Value().ToText()});
  }
  return found;
}

// Creates and updates both pass all three values, so even a plain rename sends a code.
std::shared_ptr<PropertyDictionary> Prop(const std::string& code, const std::string& name) {
  auto prop = PropertyDictionary::Create();
  prop->SetValue("FNumber", Variant(code));
  prop->SetValue("FName", Variant(name));
  prop->SetValue("FWhetherDepr", Variant(std::int32_t{1}));
  return prop;
}

}  // namespace

// Reduces an error to a key that repeats for like failures: quoted text and runs of digits each
// shrink to one '#'. "Code '1.1' in row 42" becomes "Code '#' in row #".
std::string RefusalKind(const ComError& error) {
  std::ostringstream number;
  number << std::hex << static_cast<std::uint32_t>(error.Number());
  std::string description;
  bool quoted = false;
  for (const char c : error.Description()) {
    if (c == '\'') {
      quoted = !quoted;
      description += c;
    } else if (quoted || std::isdigit(static_cast<unsigned char>(c)) != 0) {
      if (description.empty() || description.back() != '#') description += '#';
    } else {
      // Save writes one kind per line and Load reads it to the line's end, so a newline here would
      // split the entry.
      description += c == '\n' || c == '\t' ? ' ' : c;
    }
  }
  return number.str() + " " + (error.SqlState().empty() ? "-" : error.SqlState()) + " " +
         error.Source() + ": " + description;
}

// Each dotted code has its parent in the list too, and sixteen codes are few enough for workers to
// collide.
const std::vector<std::string>& StressCodes() {
  static const std::vector<std::string> codes = {
      "1",   "2",     "3",     "1.1",   "1.2",   "2.1",   "2.2",   "3.1",
      "3.2", "1.1.1", "1.1.2", "1.2.1", "2.1.1", "2.2.1", "3.1.1", "3.2.1",
  };
  return codes;
}

StressRecord RunStressWorker(const std::string& dsn, const std::string& connect_string, int worker,
                             unsigned seed, double seconds) {
  StressRecord record;
  std::mt19937 random(seed);
  const auto& codes = StressCodes();
  const auto any_code = [&] { return codes[random() % codes.size()]; };
  const std::string prefix = "w" + std::to_string(worker);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  StatusUpdate writer;
  int names = 0;
  while (std::chrono::steady_clock::now() < end) {
    // This read is outside the try, so an exception from it ends the worker instead of counting as
    // a refusal.
    const std::vector<Row> rows = CurrentRows(connect_string);
    const unsigned choice = random() % 10;
    ++record.calls;
    try {
      // Draws 0 to 2 create, 3 to 7 update, 8 and 9 delete; an empty table forces a create, as
      // there is no row to pick.
      if (choice < 3 || rows.empty()) {
        const std::string name = prefix + "c" + std::to_string(++names);
        // The entry is added only once Create has returned, so a refused write leaves just its
        // refusal count and a gap in the name numbers.
        record.created.push_back({writer.Create(dsn, *Prop(any_code(), name)), name});
      } else if (choice < 8) {
        // Half of them keep the code as read (a rename, or a move back if
        // someone moved it meanwhile), half move to any code.
        const Row& row = rows[random() % rows.size()];
        const std::string name = prefix + "u" + std::to_string(++names);
        writer.Update(dsn, row.id, *Prop(choice < 6 ? row.code : any_code(), name));
        record.updated.push_back({row.id, name});
      } else {
        const Row& row = rows[random() % rows.size()];
        writer.Delete(dsn, row.id);
        record.deleted.push_back(row.id);
      }
    } catch (const ComError& error) {
      ++record.refused[RefusalKind(error)];
    }
  }
  return record;
}

void StressRecord::Save(std::ostream& out) const {
  out << "calls " << calls << "\n";
  for (const Write& write : created) out << "created " << write.id << " " << write.name << "\n";
  for (const Write& write : updated) out << "updated " << write.id << " " << write.name << "\n";
  for (const std::int32_t id : deleted) out << "deleted " << id << "\n";
  for (const auto& [kind, count] : refused) out << "refused " << count << " " << kind << "\n";
}

StressRecord StressRecord::Load(std::istream& in) {
  StressRecord record;
  std::string tag;
  while (in >> tag) {
    if (tag == "calls") {
      in >> record.calls;
    } else if (tag == "created" || tag == "updated") {
      Write write;
      in >> write.id >> write.name;
      (tag == "created" ? record.created : record.updated).push_back(write);
    } else if (tag == "deleted") {
      std::int32_t id = 0;
      in >> id;
      record.deleted.push_back(id);
    } else if (tag == "refused") {
      int count = 0;
      in >> count;
      std::string kind;
      // The kind contains spaces, so it comes last and takes the rest of the line.
      std::getline(in >> std::ws, kind);
      record.refused[kind] += count;
    } else {
      std::string rest;
      std::getline(in, rest);
      // An unknown line is counted under its own text, which keeps it visible in the result.
      record.refused["unreadable record line: " + tag + rest] += 1;
    }
  }
  return record;
}

void StressRecord::Merge(const StressRecord& other) {
  created.insert(created.end(), other.created.begin(), other.created.end());
  updated.insert(updated.end(), other.updated.begin(), other.updated.end());
  deleted.insert(deleted.end(), other.deleted.begin(), other.deleted.end());
  for (const auto& [kind, count] : other.refused) refused[kind] += count;
  calls += other.calls;
}

}  // namespace fa::test
