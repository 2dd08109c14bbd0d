/*
 * Turns the rows of an exchange file into creates, renames and skips against the status table.
 * Planning reads the whole file, sorts it by code, refuses repeated codes and missing parents, and
 * only then compares it with the stored statuses. Applying carries out the steps one by one and
 * ties an error to the line of its row. Run does both inside one transaction scope; a caller that
 * uses Plan and Apply directly has to provide its own.
 */
#include "usecases/StatusImport.h"

#include <algorithm>
#include <unordered_map>

#include "ado/AdoConstants.h"
#include "runtime/TransactionScope.h"
#include "status/CodeTree.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusEditor.h"
#include "values/ComError.h"

namespace fa {

namespace {

constexpr const char* kSource = "StatusImport";

// A status that the table holds.
struct Stored {
  std::int32_t id = 0;
  Variant name;
};

// Every status the table holds, by code, read a row at a time.
std::unordered_map<std::string, Stored> ReadStored(const std::string& dsn) {
  constexpr std::int32_t kIdNumberName = 0;
  const auto rows = StatusInfo().GetList(dsn, kIdNumberName, /*parent_id=*/0, {},
                                         /*include_parent=*/1, ado::adUseServer);
  std::unordered_map<std::string, Stored> stored;
  for (; !rows->Eof(); rows->MoveNext()) {
    const std::span<const Variant> row = rows->CurrentRow();  // FID, FNumber, FName
    // Keeping the FID and name here lets Decide work without a further query for each row.
    stored.emplace(row[1].ToText(), Stored{row[0].ToInt32(), row[2]});
  }
  rows->Close();
  return stored;
}

// The row of the first line that `broken` holds for; none when none does.
const ImportStep* FirstBroken(const std::deque<ImportStep>& steps,
                              const std::function<bool(std::size_t)>& broken) {
  const ImportStep* first = nullptr;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (broken(i) && (first == nullptr || steps[i].row.line < first->row.line)) first = &steps[i];
  }
  return first;
}

[[noreturn]] void Refuse(const std::string& path, std::size_t line, const std::string& reason) {
  throw ComError(kErrInvalidProcedureCall, kSource,
                 path + ":" + std::to_string(line) + ": " + reason);
}

// REQUIRES: `steps` ordered by code, then line.
void RefuseDuplicates(const std::string& path, const std::deque<ImportStep>& steps) {
  const auto repeated = [&](std::size_t i) {
    return i > 0 && steps[i - 1].row.number == steps[i].row.number;
  };
  if (const ImportStep* twice = FirstBroken(steps, repeated)) {
    const ImportStep& first =
        *std::find_if(steps.begin(), steps.end(),
                      [&](const ImportStep& step) { return step.row.number == twice->row.number; });
    Refuse(path, twice->row.line,
           "the code '" + twice->row.number + "' is in the file twice (first on line " +
               std::to_string(first.row.line) + ")");
  }
}

// REQUIRES: `steps` ordered by code.
bool InFile(const std::deque<ImportStep>& steps, const std::string& number) {
  // The search compares codes with the same string order as the sort in Plan; changing one without
  // the other would make it miss codes.
  const auto at = std::lower_bound(
      steps.begin(), steps.end(), number,
      [](const ImportStep& step, const std::string& code) { return step.row.number < code; });
  return at != steps.end() && at->row.number == number;
}

void RefuseOrphans(const std::string& path, const std::deque<ImportStep>& steps,
                   const std::unordered_map<std::string, Stored>& stored) {
  const auto orphan = [&](std::size_t i) {
    const std::string parent = CodeTree::ParentNumber(steps[i].row.number);
    // An empty parent code marks a top-level status, which needs no parent. Only the direct parent
    // is looked up: one that is in the file is checked by its own step, so a gap higher up is
    // still found.
    return !parent.empty() && !stored.contains(parent) && !InFile(steps, parent);
  };
  if (const ImportStep* step = FirstBroken(steps, orphan)) {
    Refuse(path, step->row.line,
           "the parent code '" + CodeTree::ParentNumber(step->row.number) + "' of the code '" +
               step->row.number + "' is neither in the table nor in the file");
  }
}

bool SameName(const Variant& stored, const Variant& file) {
  if (stored.IsEmptyOrNull() || file.IsEmptyOrNull()) {
    // A null name matches only another null, and the text comparison below is reached only when
    // both sides have a value.
    return stored.IsEmptyOrNull() && file.IsEmptyOrNull();
  }
  return stored.ToText() == file.ToText();
}

void Decide(std::deque<ImportStep>& steps, const std::unordered_map<std::string, Stored>& stored,
            bool update_names) {
  for (ImportStep& step : steps) {
    const auto found = stored.find(step.row.number);
    // A code that is not stored keeps the defaults of ImportStep: kCreate and FID 0.
    if (found == stored.end()) continue;
    step.id = found->second.id;
    // Only the name is compared. A row that differs from the table just in FWhetherDepr is
    // skipped, even when names are to be updated.
    step.action = update_names && !SameName(found->second.name, step.row.name)
                      ? ImportAction::kRename
                      : ImportAction::kSkip;
  }
}

// The call's error, told at the row it came from.
ComError AtRow(const std::string& path, std::size_t line, const ComError& error) {
  // The error is rebuilt rather than replaced, so a caller can still tell failures apart by
  // number, source and SQLSTATE; only the description gains the path and line.
  return ComError(error.Number(), error.Source(),
                  path + ":" + std::to_string(line) + ": " + error.Description(), error.HelpFile(),
                  error.HelpContext())
      .WithDiagnostics(error.SqlState(), error.NativeError());
}

void Carry(const std::string& dsn, const ImportStep& step, ImportOutcome& outcome) {
  PropertyDictionary prop;
  // The name is needed by both a create and a rename; a skip leaves the dictionary unused.
  prop.SetValue("FName", step.row.name);
  switch (step.action) {
    case ImportAction::kCreate:
      prop.SetValue("FNumber", Variant(step.row.number));
      prop.SetValue("FWhetherDepr", step.row.depreciates);
      StatusUpdate().Create(dsn, prop);
      // Recorded after the call returns, so a code whose create raised is not listed; the rename
      // below does the same.
      outcome.created.push_back(step.row.number);
      return;
    case ImportAction::kRename:
      // The name only: the code and the flag stay as the table has them
      // when the rename is made.
      StatusEditor::Edit(dsn, step.id, prop);
      outcome.renamed.push_back(step.row.number);
      return;
    case ImportAction::kSkip:
      outcome.skipped.push_back(step.row.number);
      return;
  }
}

}  // namespace

std::deque<ImportStep> StatusImport::Plan(const std::string& dsn, const std::string& path,
                                          StatusFileFormat format, bool update_names) {
  std::deque<ImportStep> steps;
  StatusFileReader::Read(path, format,
                         [&](FileStatus&& row) { steps.push_back({std::move(row)}); });
  // A parent's code is a prefix of its children's, so it sorts before them.
  std::sort(steps.begin(), steps.end(), [](const ImportStep& a, const ImportStep& b) {
    // The line breaks ties between equal codes, which RefuseDuplicates relies on to name the later
    // one.
    return a.row.number != b.row.number ? a.row.number < b.row.number : a.row.line < b.row.line;
  });
  // Needs the sorted steps but not the table, so a repeated code is refused before the database is
  // read, and ahead of any orphan, even one on an earlier line.
  RefuseDuplicates(path, steps);
  const std::unordered_map<std::string, Stored> stored = ReadStored(dsn);
  RefuseOrphans(path, steps, stored);
  Decide(steps, stored, update_names);
  return steps;
}

ImportOutcome StatusImport::Apply(const std::string& dsn, const std::string& path,
                                  const std::deque<ImportStep>& steps,
                                  const std::function<void(std::size_t, std::size_t)>& progress) {
  ImportOutcome outcome;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    try {
      Carry(dsn, steps[i], outcome);
    } catch (const ComError& error) {
      // Stops at the first failing row. Errors other than ComError pass through without a line.
      throw AtRow(path, steps[i].row.line, error);
    }
    // Called outside the try block, so an error raised by the callback is not blamed on a row.
    // Skipped rows count too: for three rows it gets 1, 2 and 3 of 3.
    if (progress) progress(i + 1, steps.size());
  }
  return outcome;
}

ImportOutcome StatusImport::Run(const std::string& dsn, const std::string& path,
                                StatusFileFormat format, const Options& options) {
  // Completed only at the end: a refusal anywhere, or a dry run, rolls
  // back every call made inside.
  TransactionScope scope;
  // Planning inside the scope puts the read of the table in the same transaction as the writes
  // based on it.
  const std::deque<ImportStep> steps = Plan(dsn, path, format, options.update_names);
  ImportOutcome outcome = Apply(dsn, path, steps, options.progress);
  // A dry run has made the same calls as a real one by now, so its outcome lists what they did;
  // leaving the scope without Complete undoes them.
  if (!options.dry_run) scope.Complete();
  return outcome;
}

}  // namespace fa
