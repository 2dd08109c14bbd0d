#include "StressStory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "ado/Recordset.h"

namespace fa::test {

double StressSeconds() {
  const char* text = std::getenv("FASTATUS_STRESS_SECONDS");
  return text == nullptr ? 3.0 : std::stod(text);
}

int LastOperationLogId(const TestDatabase& db) {
  const std::string last = db.Scalar("SELECT MAX(FID) FROM t_OperationLog");
  return last.empty() ? 0 : std::stoi(last);
}

// The checks that catch a lost update. Every name written is unique, and
// each log entry of a change or delete names the row as the call found it.
// So for each row, the names that calls found it with (in the log), plus
// its name now, must be exactly the names written to it: a name found
// twice means two calls saw the same state and one overwrote the other; a
// name never found or kept means a reported write that vanished; a name
// nobody reported means a write that happened but was answered as refused.
void ExpectOneStory(const TestDatabase& db, const std::vector<StressRecord::Write>& initial,
                    int first_log, const StressRecord& all) {
  const auto rows = StatusRows(db);
  ExpectConsistentTree(rows, "after the run");

  // The rows: those there at the start and those created, less those
  // deleted; a row is created once and deleted at most once.
  std::set<std::int32_t> expected;
  for (const auto& write : initial) expected.insert(write.id);
  for (const auto& write : all.created) {
    EXPECT_TRUE(expected.insert(write.id).second) << "id " << write.id << " created twice";
  }
  for (const std::int32_t id : all.deleted) {
    EXPECT_EQ(expected.erase(id), 1u) << "id " << id << " deleted twice or never there";
  }
  std::set<std::int32_t> present;
  for (const auto& [id, row] : rows) present.insert(id);
  EXPECT_EQ(present, expected);

  // Which row each name was written to.
  std::map<std::string, std::int32_t> owner;
  std::map<std::int32_t, std::multiset<std::string>> written;
  for (const auto* writes : {&initial, &all.created, &all.updated}) {
    for (const auto& write : *writes) {
      EXPECT_TRUE(owner.emplace(write.name, write.id).second) << write.name;
      written[write.id].insert(write.name);
    }
  }

  // The log, in the order the calls committed.
  auto log = Recordset::Create();
  log->SetCursorLocation(3);
  log->Open("SELECT FDescription FROM t_OperationLog WHERE FID > " + std::to_string(first_log) +
                " ORDER BY FID",
            db.Open());
  const std::string create_prefix = "新建使用状态:";
  std::size_t creates = 0, changes = 0, deletes = 0;
  std::map<std::int32_t, std::multiset<std::string>> found;
  for (; !log->Eof(); log->MoveNext()) {
    const std::string text = log->GetFields().Item(std::size_t{0}).Value().ToText();
    const std::string name = text.substr(text.rfind('-') + 1);
    if (text.rfind(create_prefix, 0) == 0) {
      ++creates;
      continue;
    }
    text.rfind("删除了使用状态:", 0) == 0 ? ++deletes : ++changes;
    if (!owner.count(name)) {
      ADD_FAILURE() << "log entry names a row by a name nobody wrote: " << text;
      continue;
    }
    found[owner.at(name)].insert(name);
  }
  EXPECT_EQ(creates, all.created.size()) << "one log entry per create";
  EXPECT_EQ(changes, all.updated.size()) << "one log entry per update";
  EXPECT_EQ(deletes, all.deleted.size()) << "one log entry per delete";
  for (const auto& [id, row] : rows) found[id].insert(row.name);
  for (const auto& [id, names] : written) {
    EXPECT_EQ(found[id], names) << "names of row " << id;
  }
}

}  // namespace fa::test
