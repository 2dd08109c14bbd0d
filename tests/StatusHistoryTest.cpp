// The status history on every engine: each change through the component's
// calls leaves exactly its entries (one per changed row, one change id per
// call, the columns before and after), the table can be shown as it stood
// between any two of them, and a change whose entry cannot be written does
// not happen.
#include "usecases/StatusHistory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "TestDatabases.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusImport.h"
#include "usecases/TreeRepair.h"
#include "values/ComError.h"
#include "values/ErrorNumbers.h"

namespace fa {
namespace {

// Empty and null both come out as "null", so text built with this cannot tell the two apart.
std::string ValueText(const Variant& value) {
  if (value.IsEmptyOrNull()) return "null";
  return value.ToText();
}

// "action FNumber col before->after, ..." for an update, "col=value" for a
// create or a delete: what a person reads in the history.
std::string Describe(const HistoryEntry& entry) {
  std::string text = entry.action + " " + entry.number;
  // The form is chosen by which value lists are filled, not by the action word, so a repair, which
  // has both, prints like an update: "repair 02 FShortNumber zz->02".
  const bool update = !entry.before.empty() && !entry.after.empty();
  // A delete has no values after it, so the ones before it are listed. In an update both lists are
  // read at the same index, which relies on them naming the same columns in the same order.
  const auto& values = entry.after.empty() ? entry.before : entry.after;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? " " : ", ") + values[i].first +
            (update ? " " + ValueText(entry.before[i].second) + "->" : "=") +
            ValueText(values[i].second);
  }
  return text;
}

// Every column of every status, FID 0 aside, in code order: what AsOf must
// give back for a moment.
std::vector<std::string> TableText(Recordset& rows) {
  std::vector<std::string> lines;
  // This walks the recordset to its end, so each caller passes a freshly opened one.
  for (; !rows.Eof(); rows.MoveNext()) {
    std::string line;
    const Fields fields = rows.GetFields();
    // Columns are fetched by name, so the recordset from AsOf and the one from StoredTable compare
    // equal even if they order their columns differently.
    for (const char* column : {"FID", "FNumber", "FName", "FLevel", "FParentID", "FDetail",
                               "FWhetherDepr", "FShortNumber"}) {
      line += ValueText(fields.Item(std::string_view(column)).Value()) + "|";
    }
    lines.push_back(line);
  }
  return lines;
}

// The table as it really is, read with plain SQL, to hold against what AsOf rebuilds. The lines
// are compared as a vector, so the ORDER BY is part of the comparison.
std::vector<std::string> StoredTable(const test::TestDatabase& db) {
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  rows->Open(
      "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, FShortNumber "
      "FROM t_FAStatus WHERE FID <> 0 ORDER BY FNumber, FID",
      db.Open());
  return TableText(*rows);
}

// The fixture keeps the highest entry id already looked at. A test calls Since() after each change
// to get just that change's entries, and GoogleTest makes a new fixture for each test, so the
// count starts again at 0.
class StatusHistoryTest : public test::SchemaTest {
 protected:
  // The entries written since the last look, described, and the change
  // ids among them.
  struct NewEntries {
    // A multiset ignores the order of entries within one call but still notices an entry written
    // twice.
    std::multiset<std::string> described;
    // Equal ids collapse, so size 1 means that all the entries share one change id. A missing id
    // counts as a value too: an edit outside the component gives a set holding just nullopt.
    std::set<std::optional<std::int64_t>> changes;
    std::set<std::optional<std::int32_t>> users;
  };
  // Reads the whole history and drops what was seen before. The new mark is gathered in last_ and
  // moved to seen_ after the loop: entries arrive newest first, so raising seen_ at the newest one
  // would make the loop skip the older new ones.
  NewEntries Since() {
    NewEntries fresh;
    HistoryFilter filter;
    for (const HistoryEntry& entry : StatusHistory::Read(db_->Descriptor(), filter)) {
      if (entry.id <= seen_) continue;
      fresh.described.insert(Describe(entry));
      fresh.changes.insert(entry.change);
      fresh.users.insert(entry.user);
      last_ = std::max(last_, entry.id);
    }
    seen_ = last_;
    return fresh;
  }
  // A moment that lies after everything done so far and before anything
  // done next, on the millisecond clock the history keeps.
  static UtcTimestamp Pause() {
    // One sleep keeps the moment off the millisecond of the last entry, the other keeps the next
    // entry off the moment's.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const UtcTimestamp moment = UtcTimestamp::Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return moment;
  }
  std::int32_t Create(const std::string& number, const std::string& name) const {
    return StatusUpdate().Create(db_->Descriptor(), *test::StatusProperties(number, name));
  }
  // The name, code and flag are all sent on every call. A test that has set the flag to 0 must
  // pass 0 again, or the default 1 would add "FWhetherDepr 0->1" to the expected entry.
  void Update(std::int32_t id, const std::string& number, const std::string& name,
              std::int32_t depreciates = 1) const {
    StatusUpdate().Update(db_->Descriptor(), id,
                          *test::StatusProperties(number, name, depreciates));
  }

  std::int64_t seen_ = 0;
  std::int64_t last_ = 0;
};

// The steps build on one another in one database. Each checks its own entries at once and stores a
// moment with the table's content; the moments are replayed together at the end.
TEST_P(StatusHistoryTest, EveryCallLeavesItsEntriesAndTheTableCanBeShownAsItStood) {
  Since();  // whatever the schema's seed wrote
  std::vector<std::pair<UtcTimestamp, std::vector<std::string>>> stood;
  // With outside set, the entries must carry neither change id nor user; otherwise they must share
  // one change id and name user 1.
  const auto step = [&](const char* what, const std::function<void()>& call,
                        std::multiset<std::string> expected, bool outside = false) {
    call();
    const NewEntries fresh = Since();
    EXPECT_EQ(fresh.described, expected) << what;
    EXPECT_EQ(fresh.changes.size(), 1u) << what << ": one change id per call";
    EXPECT_EQ(fresh.changes.count(std::nullopt), outside ? 1u : 0u) << what;
    EXPECT_EQ(fresh.users, (std::set<std::optional<std::int32_t>>{
                               outside ? std::nullopt : std::optional<std::int32_t>(1)}))
        << what;
    // The compiler may evaluate these two arguments in either order, which is harmless because
    // nothing writes to the table between them.
    stood.emplace_back(Pause(), StoredTable(*db_));
  };
  // The ids are filled in by the calls, but a step's expected text is built before its call runs.
  // An id can therefore appear there only if an earlier step has set it.
  std::int32_t top = 0;
  std::int32_t child = 0;
  std::int32_t other = 0;
  step("create 01", [&] { top = Create("01", "a"); },
       {"create 01 FNumber=01, FName=a, FLevel=1, FParentID=0, FDetail=1, FWhetherDepr=1, "
        "FShortNumber=01"});
  // The new child also turns its parent from a leaf into a branch, so one call leaves two entries
  // under one change id.
  step("create 01.01", [&] { child = Create("01.01", "b"); },
       {"create 01.01 FNumber=01.01, FName=b, FLevel=2, FParentID=" + std::to_string(top) +
            ", FDetail=1, FWhetherDepr=1, FShortNumber=01",
        "update 01 FDetail 1->0"});
  step("rename", [&] { Update(child, "01.01", "b2"); }, {"update 01.01 FName b->b2"});
  step("flag", [&] { Update(child, "01.01", "b2", 0); }, {"update 01.01 FWhetherDepr 1->0"});
  // The child's code follows its parent's, 01.01 to 02.01, while its short number stays 01 and its
  // parent id stays the same, so FNumber is the one column listed for it.
  step("code change carrying a child", [&] { Update(top, "02", "a"); },
       {"update 02 FNumber 01->02, FShortNumber 01->02", "update 02.01 FNumber 01.01->02.01"});
  step("create 03", [&] { other = Create("03", "c"); },
       {"create 03 FNumber=03, FName=c, FLevel=1, FParentID=0, FDetail=1, FWhetherDepr=1, "
        "FShortNumber=03"});
  // Three rows change: the child, the old parent 02, which is a leaf again, and the new parent 03,
  // which no longer is. The level stays 2 and is not listed.
  step("move under another parent", [&] { Update(child, "03.07", "b2", 0); },
       {"update 03.07 FNumber 02.01->03.07, FParentID " + std::to_string(top) + "->" +
            std::to_string(other) + ", FShortNumber 01->07",
        "update 02 FDetail 0->1", "update 03 FDetail 1->0"});
  step("delete", [&] { StatusUpdate().Delete(db_->Descriptor(), child); },
       {"delete 03.07 FNumber=03.07, FName=b2, FLevel=2, FParentID=" + std::to_string(other) +
            ", FDetail=1, FWhetherDepr=0, FShortNumber=07",
        "update 03 FDetail 0->1"});
  // Plain SQL goes round the component, yet the edit must still leave an entry.
  step(
      "a hand edit",
      [&] { db_->Exec("UPDATE t_FAStatus SET FShortNumber = 'zz' WHERE FNumber = '02'"); },
      {"update 02 FShortNumber 02->zz"}, /*outside=*/true);
  step("repair", [&] { TreeRepair::Run(db_->Descriptor(), /*dry_run=*/false); },
       {"repair 02 FShortNumber zz->02"});
  const std::string file =
      (std::filesystem::temp_directory_path() / (test::UniqueName("fastatus_history_") + ".csv"))
          .string();
  std::ofstream(file, std::ios::binary)
      << "FNumber,FName,FWhetherDepr,FLevel,FDetail,ParentNumber\r\n04,d,1,1,1,\r\n";
  step("import", [&] { StatusImport::Run(db_->Descriptor(), file, StatusFileFormat::kCsv, {}); },
       {"create 04 FNumber=04, FName=d, FLevel=1, FParentID=0, FDetail=1, FWhetherDepr=1, "
        "FShortNumber=04"});
  std::filesystem::remove(file);

  // Replaying after the last step makes AsOf look past later changes: the first moment has ten
  // further steps after it, and the moments of steps 2 to 7 must show the child that step 8
  // deleted.
  for (std::size_t i = 0; i < stood.size(); ++i) {
    EXPECT_EQ(TableText(*StatusHistory::AsOf(db_->Descriptor(), stood[i].first)), stood[i].second)
        << "as of step " << i + 1;
  }
}

// A code change writes its descendants' entries in one statement, and the
// tree's repair that follows in the same call may change them again: each
// row still has one entry. Two code changes in one transaction are two
// calls, each with entries of its own.
TEST_P(StatusHistoryTest, ACodeChangeKeepsOneEntryPerRowWhateverMendsItsRowsAfter) {
  const std::int32_t top = Create("01", "a");
  Create("01.01", "b");
  Create("01.01.01", "c");
  db_->Exec("UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = '01.01.01'");
  Since();
  Update(top, "02", "a");
  NewEntries fresh = Since();
  EXPECT_EQ(fresh.described, (std::multiset<std::string>{
                                 "update 02 FNumber 01->02, FShortNumber 01->02",
                                 "update 02.01 FNumber 01.01->02.01",
                                 "update 02.01.01 FNumber 01.01.01->02.01.01, FDetail 0->1"}));
  EXPECT_EQ(fresh.changes.size(), 1u);

  {
    TransactionScope scope;
    Update(top, "03", "a");
    Update(top, "04", "a");
    scope.Complete();
  }
  fresh = Since();
  EXPECT_EQ(fresh.described.size(), 6u);
  EXPECT_EQ(fresh.described.count("update 04.01 FNumber 03.01->04.01"), 1u);
  EXPECT_EQ(fresh.changes.size(), 2u);
}

TEST_P(StatusHistoryTest, FiltersSelectTheirEntriesNewestFirst) {
  const std::int32_t top = Create("01", "a");
  const UtcTimestamp between = Pause();
  Update(top, "05", "a2");
  db_->Exec("UPDATE t_FAStatus SET FName = 'by hand' WHERE FNumber = '05'");
  // The result is a vector, unlike in Since(), because the order is under test here.
  const auto read = [&](HistoryFilter filter) {
    std::vector<std::string> described;
    for (const HistoryEntry& entry : StatusHistory::Read(db_->Descriptor(), filter)) {
      described.push_back(Describe(entry));
    }
    return described;
  };
  const std::string created =
      "create 01 FNumber=01, FName=a, FLevel=1, FParentID=0, FDetail=1, FWhetherDepr=1, "
      "FShortNumber=01";
  const std::string moved = "update 05 FNumber 01->05, FName a->a2, FShortNumber 01->05";
  const std::string by_hand = "update 05 FName a2->by hand";
  // A code selects a status's entries up to when it gave that code up: "05" finds the creation
  // under 01 as well, while "01" ends with the move away from it and leaves out the later hand
  // edit. That edit has no user, so the user filter drops it too.
  const struct {
    const char* what;
    std::function<void(HistoryFilter&)> set;
    std::vector<std::string> expected;
  } cases[] = {
      {"all", [](HistoryFilter&) {}, {by_hand, moved, created}},
      {"by id", [&](HistoryFilter& f) { f.status_id = top; }, {by_hand, moved, created}},
      {"by the code it has", [](HistoryFilter& f) { f.number = "05"; }, {by_hand, moved, created}},
      {"by a code it had", [](HistoryFilter& f) { f.number = "01"; }, {moved, created}},
      {"since", [&](HistoryFilter& f) { f.since = between; }, {by_hand, moved}},
      {"until", [&](HistoryFilter& f) { f.until = between; }, {created}},
      {"by user", [](HistoryFilter& f) { f.user = 1; }, {moved, created}},
      {"limited", [](HistoryFilter& f) { f.limit = 2; }, {by_hand, moved}},
  };
  for (const auto& c : cases) {
    HistoryFilter filter;
    c.set(filter);
    EXPECT_EQ(read(filter), c.expected) << c.what;
  }
  // Pages follow one another through the last entry's id.
  HistoryFilter page;
  page.limit = 2;
  const std::vector<HistoryEntry> first = StatusHistory::Read(db_->Descriptor(), page);
  // back() on an empty vector is undefined, so a wrong size must stop the test here.
  ASSERT_EQ(first.size(), 2u);
  // The bound is exclusive: the first page ends with the move, so the second holds just the
  // creation.
  page.before_entry = first.back().id;
  EXPECT_EQ(read(page), std::vector<std::string>{created});
}

TEST_P(StatusHistoryTest, AChangeWhoseEntryCannotBeWrittenDoesNotHappen) {
  // Created before the trigger exists, since afterwards this call would be refused as well. It
  // gives the rename and the delete a row to act on.
  const std::int32_t top = Create("01", "a");
  const std::vector<std::string> table = StoredTable(*db_);
  const std::string log = db_->Scalar("SELECT COUNT(*) FROM t_OperationLog");
  if (db_->IsPostgres()) {
    db_->ExecScript(
        "CREATE FUNCTION refuse_history() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no "
        "history'; END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse_history BEFORE INSERT OR UPDATE ON t_FAStatusHistory FOR EACH ROW "
        "EXECUTE FUNCTION refuse_history()");
  } else {
    // In SQLite, ABORT undoes the current statement but leaves the transaction open, so taking
    // back the change itself is up to the component.
    db_->ExecScript(
        "CREATE TRIGGER refuse_history BEFORE INSERT ON t_FAStatusHistory "
        "BEGIN SELECT RAISE(ABORT, 'no history'); END");
  }
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"create", [&] { Create("02", "b"); }},
      {"rename", [&] { Update(top, "01", "renamed"); }},
      {"delete", [&] { StatusUpdate().Delete(db_->Descriptor(), top); }},
  };
  for (const auto& c : cases) {
    // Each refused call must leave the table untouched, which also lets all three cases share one
    // snapshot.
    EXPECT_THROW(c.call(), ComError) << c.what;
    EXPECT_EQ(StoredTable(*db_), table) << c.what;
    EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), log) << c.what;
  }
}

TEST_P(StatusHistoryTest, ShowingAnEarlierTreeIsRefusedWithTheEarliestItCanShow) {
  const UtcTimestamp before = Pause();
  // Returns the error text, or a marker text when nothing is raised, so that an unexpected success
  // fails the searches below and shows in their message.
  const auto refusal = [&] {
    try {
      StatusHistory::AsOf(db_->Descriptor("EN"), before);
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), kErrInvalidProcedureCall);
      return error.Description();
    }
    return std::string("nothing raised");
  };
  // Applies where the schema's seed wrote no history. Where it did, there is an earliest entry and
  // the refusal need not use this wording.
  if (StatusHistory::Read(db_->Descriptor(), {}).empty()) {
    EXPECT_NE(refusal().find("no entries"), std::string::npos) << refusal();
  }
  Create("01", "a");
  // Entries come newest first, so the last one is the earliest, and its time must be quoted in the
  // refusal.
  const std::string earliest = StatusHistory::Read(db_->Descriptor(), {}).back().at;
  EXPECT_NE(refusal().find(earliest), std::string::npos) << refusal();
}

TEST_P(StatusHistoryTest, ReadingNeedsTheRightToRead) {
  Create("01", "a");
  // The moment is after the creation, so AsOf has no reason to refuse it as too early; the error
  // number checked below tells the two refusals apart.
  for (const std::function<void()>& read : std::vector<std::function<void()>>{
           [&] { StatusHistory::Read(db_->Descriptor("CHS", "2"), {}); },
           [&] { StatusHistory::AsOf(db_->Descriptor("CHS", "2"), UtcTimestamp::Now()); }}) {
    try {
      read();
      ADD_FAILURE() << "a user without rights must be refused";
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), kErrAccessDenied);
    }
  }
}

// Who and where come from the descriptor; a machine name longer than its
// column is cut to it rather than failing the change.
TEST_P(StatusHistoryTest, EntriesNameTheMachineAndAddressOfTheDescriptor) {
  const std::string machine(30, 'm');
  const std::string long_machine = "机器" + std::string(100, 'x');
  const struct {
    std::string entries;
    std::string machine;
    std::string ip;
  } cases[] = {
      {";MachineName=" + machine + ";IP=10.0.0.7", machine, "10.0.0.7"},
      // Too long for the operation log's column as well: the change
      // outlives its log entry.
      {";MachineName=" + long_machine, "机器" + std::string(78, 'x'), ""},
      {"", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string code = "0" + std::to_string(++n);
    StatusUpdate().Create(db_->Descriptor() + c.entries, *test::StatusProperties(code, "n"));
    HistoryFilter filter;
    filter.number = code;
    const std::vector<HistoryEntry> entries = StatusHistory::Read(db_->Descriptor(), filter);
    ASSERT_EQ(entries.size(), 1u) << code;
    EXPECT_EQ(entries[0].machine_name, c.machine) << code;
    EXPECT_EQ(entries[0].ip_address, c.ip) << code;
  }
}

// GoogleTest runs TEST_P cases only for an instantiated suite, so without this line none of the
// tests above would run.
FASTATUS_INSTANTIATE_FOR_ENGINES(StatusHistoryTest);

}  // namespace
}  // namespace fa
