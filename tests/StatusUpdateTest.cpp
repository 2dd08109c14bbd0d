// Creating, changing and deleting usage statuses on every engine: the
// rules, their messages, the rollback of failed calls, and a tree that stays
// consistent.
#include "status/StatusUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "TestDatabases.h"
#include "ado/Recordset.h"
#include "components/DefaultComponents.h"
#include "providers/PostgresRoundTrips.h"
#include "runtime/TransactionScope.h"
#include "status/StatusInfo.h"
#include "usecases/StatusDetail.h"

namespace fa {
namespace {

using test::Engine;

// Every row of t_FAStatus (but FID 0) by code.
std::map<std::string, test::StatusRow> Rows(const test::TestDatabase& db) {
  std::map<std::string, test::StatusRow> by_number;
  for (const auto& [id, row] : test::StatusRows(db)) by_number[row.number] = row;
  return by_number;
}

void ExpectConsistent(const test::TestDatabase& db, const std::string& when) {
  test::ExpectConsistentTree(test::StatusRows(db), when);
}

// The number, source and description of what `call` raises.
template <typename Call>
ComError Raised(Call&& call) {
  try {
    call();
  } catch (const ComError& error) {
    return error;
  }
  return ComError(0, "", "nothing was raised");
}

class StatusUpdateTest : public test::SchemaTest {
 protected:
  std::string Dsn(const std::string& language = "CHS") const { return db_->Descriptor(language); }
  std::int32_t Add(const std::string& number, const std::string& name = "n") {
    return writer_.Create(Dsn(), *test::StatusProperties(number, name));
  }
  std::string Log() const {
    return db_->Scalar("SELECT FDescription FROM t_OperationLog ORDER BY FID DESC");
  }
  std::string Count(const std::string& table) const {
    return db_->Scalar("SELECT COUNT(*) FROM " + table);
  }
  // A trigger that refuses every change of a name with `message`.
  void RefuseRenames(const std::string& message) const {
    if (db_->IsPostgres()) {
      db_->ExecScript(
          "CREATE FUNCTION refuse_name() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '" + message +
          "'; END $$ LANGUAGE plpgsql;"
          "CREATE TRIGGER refuse_name BEFORE UPDATE OF FName ON t_FAStatus FOR EACH ROW "
          "EXECUTE FUNCTION refuse_name()");
    } else {
      db_->ExecScript(
          "CREATE TRIGGER refuse_name BEFORE UPDATE OF FName ON t_FAStatus "
          "BEGIN SELECT RAISE(ABORT, '" +
          message + "'); END");
    }
  }

  StatusUpdate writer_;
};

TEST(StatusUpdate, ShortNumberIsTheLastSegment) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {{"01.02.005", "005"}, {"07", "07"}, {" 01.02 ", "02"}, {"01.", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(StatusUpdate::GetShortNumber(c.code), c.expected) << c.code;
}

TEST_P(StatusUpdateTest, CreateBuildsTheTreeAndLogs) {
  const std::int32_t top = Add("01", "在用");
  EXPECT_GT(top, 0);
  EXPECT_EQ(Log(), "新建使用状态:01-在用");
  const std::int32_t child = Add("01.02", "Idle");
  const auto rows = Rows(*db_);
  EXPECT_EQ(rows.at("01.02").id, child);
  EXPECT_EQ(rows.at("01.02").parent, top);
  EXPECT_EQ(rows.at("01.02").level, 2);
  EXPECT_EQ(rows.at("01").detail, 0);
  EXPECT_EQ(db_->Scalar("SELECT FShortNumber FROM t_FAStatus WHERE FID = " + std::to_string(child)),
            "02");
  EXPECT_EQ(Log(), "新建使用状态:01.02-Idle");
  // The level comes from the parent's stored level, not from the dots.
  db_->Exec("UPDATE t_FAStatus SET FLevel = 5 WHERE FNumber = '01.02'");
  Add("01.02.7");
  EXPECT_EQ(Rows(*db_).at("01.02.7").level, 6);
}

TEST_P(StatusUpdateTest, CreateRefusesWithTheDocumentedMessages) {
  Add("01");
  Add("02");
  db_->Exec("INSERT INTO T_FaCard (FStatusId) SELECT FID FROM t_FAStatus WHERE FNumber = '01'");
  db_->Exec("INSERT INTO T_FaBalCard (FStatusId) SELECT FID FROM t_FAStatus WHERE FNumber = '02'");
  const struct {
    const char* code;
    const char* language;
    const char* description;
  } cases[] = {
      {"01", "CHS", "编码为'01'的使用状态已经存在！"},
      {"01", "EN", "The usage status numbered '01' already exists!"},
      {"01.01", "CHS", "此使用状态类别在卡片基本信息表中被使用"},
      {"02.01", "CHS", "此使用状态类别在卡片状况表中被使用"},
      {"03.01", "CHS", "编码为'03'的上级使用状态没有找到！"},
  };
  for (const auto& c : cases) {
    const ComError error =
        Raised([&] { writer_.Create(Dsn(c.language), *test::StatusProperties(c.code, "x")); });
    EXPECT_EQ(error.Number(), 5) << c.code;
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Create") << c.code;
    EXPECT_EQ(error.Description(), c.description) << c.code;
  }
  EXPECT_EQ(Count("t_FAStatus"), "2");
  EXPECT_EQ(Count("t_OperationLog"), "2");
  const ComError too_long = Raised([&] { Add("04", std::string(81, 'x')); });
  EXPECT_EQ(too_long.Number(), static_cast<std::int32_t>(0x80044046));
}

TEST_P(StatusUpdateTest, CodesWithQuotesAndPatternCharactersAreExact) {
  for (const char* code : {"a'b", "a%", "a_", "a[1]", "ab", "a%.1", "a_.1", "ab.1", "a'b.1"}) {
    Add(code, code);
  }
  StatusInfo reader;
  EXPECT_EQ(reader.GetDetailByNumber(Dsn(), "a'b")->Value("FName"), Variant("a'b"));
  const auto rows = Rows(*db_);
  EXPECT_EQ(rows.at("a%.1").parent, rows.at("a%").id);
  EXPECT_EQ(rows.at("a_.1").parent, rows.at("a_").id);
  writer_.Delete(Dsn(), rows.at("a_.1").id);
  EXPECT_EQ(Rows(*db_).at("a_").detail, 1) << "ab.1 must not count as beneath a_";
  ExpectConsistent(*db_, "after pattern codes");
}

TEST_P(StatusUpdateTest, UpdateRenamesAndMovesSubtrees) {
  for (const char* code : {"01", "01.05", "01.05.01", "01.05.02", "02", "03", "03.01"}) Add(code);
  const std::int32_t moved = Rows(*db_).at("01.05").id;
  writer_.Update(Dsn(), moved, *test::StatusProperties("01.05", "Spare"));
  EXPECT_EQ(Rows(*db_).at("01.05").name, "Spare");
  EXPECT_EQ(Log(), "修改使用状态:01.05-n");

  writer_.Update(Dsn(), moved, *test::StatusProperties("02.07", "Spare"));
  auto rows = Rows(*db_);
  EXPECT_TRUE(rows.count("02.07.01") && rows.count("02.07.02"));
  EXPECT_EQ(rows.at("01").detail, 1);
  EXPECT_EQ(rows.at("02").detail, 0);
  ExpectConsistent(*db_, "same-level move");

  // One level deeper, with tree fields in the dictionary that must not win.
  auto deeper = test::StatusProperties("03.01.05", "Spare");
  deeper->SetValue("FLevel", Variant(std::int32_t{9}));
  deeper->SetValue("FParentID", Variant(std::int32_t{0}));
  deeper->SetValue("FDetail", Variant(std::int32_t{1}));
  writer_.Update(Dsn(), moved, *deeper);
  rows = Rows(*db_);
  EXPECT_EQ(rows.at("03.01.05").level, 3);
  EXPECT_EQ(rows.at("03.01.05.01").level, 4);
  ExpectConsistent(*db_, "deeper move");

  writer_.Update(Dsn(), moved, *test::StatusProperties("09", "Spare"));
  EXPECT_EQ(Rows(*db_).at("09").parent, 0);
  EXPECT_EQ(Rows(*db_).at("09.02").level, 2);
  ExpectConsistent(*db_, "move to the top");
}

TEST_P(StatusUpdateTest, UpdateRefusesWithTheDocumentedMessages) {
  for (const char* code : {"01", "01.05", "02", "03"}) Add(code);
  const std::int32_t id = Rows(*db_).at("01.05").id;
  db_->Exec("INSERT INTO T_FaCard (FStatusId) SELECT FID FROM t_FAStatus WHERE FNumber = '03'");
  auto without_number = PropertyDictionary::Create();
  without_number->SetValue("FName", Variant("x"));
  const struct {
    std::int32_t id;
    std::shared_ptr<PropertyDictionary> prop;
    std::int32_t number;
    const char* description;
  } cases[] = {
      {0, test::StatusProperties("01.05", "x"), 5, "ID=0，ID错误"},
      {999, test::StatusProperties("01.05", "x"), 5, "ID=999的使用状态没有找到!"},
      {id, test::StatusProperties("02", "x"), 5, "编码为'02'的使用状态已经存在!"},
      {id, test::StatusProperties("03.01", "x"), 5, "此使用状态类别在卡片基本信息表中被使用"},
      {id, test::StatusProperties("04.01", "x"), static_cast<std::int32_t>(0x80044041),
       "04.01的父类没有发现！"},
      {id, without_number, 5, "修改使用状态时必须提供编码(FNumber)！"},
  };
  for (const auto& c : cases) {
    const ComError error = Raised([&] { writer_.Update(Dsn(), c.id, *c.prop); });
    EXPECT_EQ(error.Number(), c.number) << c.description;
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Update") << c.description;
    EXPECT_EQ(error.Description(), c.description);
  }
  db_->Exec("UPDATE t_SystemProfile SET FValue = '0' WHERE FKey = 'ChangeBaseDataNumber'");
  EXPECT_EQ(Raised([&] {
              writer_.Update(Dsn(), id, *test::StatusProperties("02.05", "x"));
            }).Description(),
            "系统不允许修改使用状态编码！");
  writer_.Update(Dsn(), id,
                 *test::StatusProperties("01.05", "renamed"));  // a rename is still allowed
  db_->Exec("DELETE FROM t_SystemProfile WHERE FKey = 'ChangeBaseDataNumber'");
  EXPECT_EQ(
      Raised([&] { writer_.Update(Dsn(), id, *test::StatusProperties("01.05", "y")); }).Number(),
      13);
  EXPECT_EQ(Rows(*db_).at("01.05").name, "renamed");
  ExpectConsistent(*db_, "after refusals");
}

TEST_P(StatusUpdateTest, DeleteKeepsLeafFlagsRight) {
  for (const char* code : {"01", "01.05", "01.06", "02"}) Add(code);
  auto rows = Rows(*db_);
  writer_.Delete(Dsn(), rows.at("01.05").id);
  EXPECT_EQ(Rows(*db_).at("01").detail, 0) << "01.06 remains";
  EXPECT_EQ(Log(), "删除了使用状态:01.05-n");
  writer_.Delete(Dsn(), rows.at("01.06").id);
  EXPECT_EQ(Rows(*db_).at("01").detail, 1);
  writer_.Delete(Dsn(), rows.at("02").id);
  EXPECT_EQ(Rows(*db_).size(), 1u);
  ExpectConsistent(*db_, "after deletes");
}

TEST_P(StatusUpdateTest, DeleteRefusesWithTheDocumentedMessages) {
  for (const char* code : {"01", "01.05", "02", "03"}) Add(code);
  const auto rows = Rows(*db_);
  db_->Exec("INSERT INTO T_FaCard (FStatusId) VALUES (" + std::to_string(rows.at("02").id) + ")");
  db_->Exec("INSERT INTO T_FaBalCard (FStatusId) VALUES (" + std::to_string(rows.at("03").id) +
            ")");
  const struct {
    std::int32_t id;
    const char* language;
    const char* description;
  } cases[] = {
      {99, "CHS", "ID=99的使用状态没有找到!"},
      {rows.at("02").id, "CHS", "此使用状态类别在卡片基本信息表中被使用"},
      {rows.at("03").id, "CHS", "此使用状态类别在卡片状况表中被使用"},
      {rows.at("01").id, "CHS", "编码为'01'的使用状态下还有下级使用状态，不能删除！"},
      {rows.at("01").id, "EN",
       "The usage status numbered '01' still has usage statuses beneath it and cannot be "
       "deleted!"},
  };
  for (const auto& c : cases) {
    const ComError error = Raised([&] { writer_.Delete(Dsn(c.language), c.id); });
    EXPECT_EQ(error.Number(), 5) << c.description;
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Delete") << c.description;
    EXPECT_EQ(error.Description(), c.description);
  }
  EXPECT_EQ(Rows(*db_).size(), 4u);
}

// A statement a call holds for later fails in that call's name, even
// inside a longer transaction whose commit is still far off.
TEST_P(StatusUpdateTest, HeldWriteFailsInItsOwnCall) {
  for (const char* code : {"01", "01.05", "02"}) Add(code);
  const auto rows = Rows(*db_);
  // Deleting 01.05 makes 01 a leaf again: that update is refused.
  if (db_->IsPostgres()) {
    db_->ExecScript(
        "CREATE FUNCTION refuse_leaf() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no leaf'; "
        "END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse_leaf BEFORE UPDATE OF FDetail ON t_FAStatus FOR EACH ROW "
        "EXECUTE FUNCTION refuse_leaf()");
  } else {
    db_->ExecScript(
        "CREATE TRIGGER refuse_leaf BEFORE UPDATE OF FDetail ON t_FAStatus "
        "BEGIN SELECT RAISE(ABORT, 'no leaf'); END");
  }
  {
    TransactionScope scope;
    const ComError error = Raised([&] { writer_.Delete(Dsn(), rows.at("01.05").id); });
    EXPECT_NE(error.Description().find("no leaf"), std::string::npos) << error.Description();
  }
  EXPECT_EQ(Rows(*db_).size(), 3u);
}

// A rename's update goes out with the log entry, without waiting for its
// count; the database refusing it still fails the call, with its own
// error, and leaves neither the name nor the entry.
TEST_P(StatusUpdateTest, RefusedRenameFailsWithTheDatabasesError) {
  const std::int32_t id = Add("01");
  const std::string logs = Count("t_OperationLog");
  RefuseRenames("no rename");
  const auto rename = [&] { writer_.Update(Dsn(), id, *test::StatusProperties("01", "new")); };
  for (const bool in_caller_transaction : {false, true}) {
    std::optional<TransactionScope> scope;
    if (in_caller_transaction) scope.emplace();
    const ComError error = Raised(rename);
    EXPECT_NE(error.Description().find("no rename"), std::string::npos) << error.Description();
  }
  EXPECT_EQ(Rows(*db_).at("01").name, "n");
  EXPECT_EQ(Count("t_OperationLog"), logs);
}

// Between an application server and its database every exchange costs a
// fraction of a millisecond, more than a short statement's work: the
// calls send what does not wait for an earlier answer together.
TEST_P(StatusUpdateTest, ExchangesWithTheServerPerCall) {
  if (GetParam() != Engine::kPostgresNative) GTEST_SKIP() << "counted by the native provider";
  for (const char* code : {"01", "01.05"}) Add(code);
  const std::int32_t id = Rows(*db_).at("01").id;
  StatusInfo reader;
  const auto exchanges = [](const std::function<void()>& call) {
    call();  // statements are prepared on first use
    const std::uint64_t before = PostgresRoundTrips::Count();
    call();
    return PostgresRoundTrips::Count() - before;
  };
  // A read's access check goes out with the read, in one pipeline.
  EXPECT_EQ(exchanges([&] { reader.GetDetail(Dsn(), id); }), 1u) << "the access check, the row";
  EXPECT_EQ(exchanges([&] { reader.GetDetailByNumber(Dsn(), "01"); }), 1u);
  EXPECT_EQ(exchanges([&] { reader.GetList(Dsn(), 2, 0, {}, 1, 3); }), 1u);
  EXPECT_EQ(exchanges([&] { (void)StatusDetail::ById(Dsn(), id); }), 1u) << "the row, its cards";
  const auto delete_one = [&] { writer_.Delete(Dsn(), Add("01.06")); };
  delete_one();
  const std::int32_t leaf = Add("01.06");
  const std::uint64_t before = PostgresRoundTrips::Count();
  writer_.Delete(Dsn(), leaf);
  EXPECT_LE(PostgresRoundTrips::Count() - before, 3u)
      << "the access check, the row and its cards; what is beneath and the delete; the "
         "parent's leaf flag, the log entry and the commit";
  const std::uint64_t before_create = PostgresRoundTrips::Count();
  const std::int32_t created = Add("01.07");
  const std::uint64_t create = PostgresRoundTrips::Count() - before_create;
  writer_.Update(Dsn(), created, *test::StatusProperties("01.07", "renamed"));
  // Another row: the table writer's statements name the row's id, and are
  // prepared in the batches that run them.
  const std::int32_t other = Add("01.08");
  const std::uint64_t before_rename = PostgresRoundTrips::Count();
  writer_.Update(Dsn(), other, *test::StatusProperties("01.08", "renamed"));
  const std::uint64_t rename = PostgresRoundTrips::Count() - before_rename;
  // The access check, the code's test, the parent's row and the key
  // setting; the parent's cards, the new row's checks, the insert, the log
  // entry and the parent's flag; the commit.
  EXPECT_LE(create, 3u);
  // The access check, the row and the setting; the key checks; the update,
  // the log entry and the commit (the entry is written by the schema's
  // function, which nothing in it can fail, so it waits for no answer).
  EXPECT_LE(rename, 2u);
  // With keys from the numbering component, one more: its counter, moved
  // and read in one exchange before the insert, which names the new key
  // (a new statement each time, prepared in the exchange that runs it).
  db_->Exec(
      "UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'Base' AND FKey = "
      "'AutoNumbers'");
  db_->Exec("INSERT INTO t_KeyNumber (FTableName, FNextNumber) VALUES ('T_FAStatus', 1000)");
  Add("01.09");
  const std::uint64_t before_numbered = PostgresRoundTrips::Count();
  Add("01.10");
  EXPECT_LE(PostgresRoundTrips::Count() - before_numbered, 5u);
  // A move to the top: the access check, the row and the setting; the new
  // code's test; the subtree; the renumbering, the repair and the table
  // writer's key checks; the update, the log entry and the commit.
  writer_.Update(Dsn(), id, *test::StatusProperties("03", "moved"));
  const std::uint64_t before_move = PostgresRoundTrips::Count();
  writer_.Update(Dsn(), id, *test::StatusProperties("01", "moved"));
  EXPECT_LE(PostgresRoundTrips::Count() - before_move, 5u);
}

TEST_P(StatusUpdateTest, RefusedWithoutTheRight) {
  Add("01");
  db_->Exec("UPDATE t_AccessRight SET FRights = 2097152");
  const ComError error = Raised([&] { writer_.Delete(Dsn(), Rows(*db_).at("01").id); });
  EXPECT_EQ(error.Number(), kErrAccessDenied);
  EXPECT_EQ(Rows(*db_).size(), 1u);
}

// A change by a user without the right takes no lock and waits for none
// before it is refused: another writer holding the table does not hold up
// the refusal, whether the call runs alone or in a caller's transaction.
TEST_P(StatusUpdateTest, RefusalWaitsForNoLock) {
  const std::int32_t id = Add("01");
  db_->Exec("UPDATE t_AccessRight SET FRights = 2097152");  // reading only
  test::TableLockHolder writer(*db_);
  const struct {
    const char* label;
    std::function<void()> call;
  } calls[] = {
      {"Create", [&] { writer_.Create(Dsn(), *test::StatusProperties("02", "x")); }},
      {"Update", [&] { writer_.Update(Dsn(), id, *test::StatusProperties("01", "y")); }},
      {"Delete", [&] { writer_.Delete(Dsn(), id); }},
  };
  for (const auto& c : calls) {
    for (const bool in_caller_transaction : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (in_caller_transaction ? " in a transaction" : ""));
      auto refusal = std::async(std::launch::async, [&] {
        std::optional<TransactionScope> scope;
        if (in_caller_transaction) scope.emplace();
        return Raised(c.call);
      });
      // A call that waits for the lock would wait for as long as it is held.
      if (refusal.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        writer.Release();
        ADD_FAILURE() << "the refusal waited for the other writer's lock";
        refusal.wait();
        return;
      }
      EXPECT_EQ(refusal.get().Number(), kErrAccessDenied);
    }
  }
  writer.Release();
  EXPECT_EQ(Rows(*db_).at("01").name, "n");
}

// After a call fails in a caller's transaction, every later call in it is
// refused with one error of its own, naming that failure, on every engine;
// a missing right still comes first.
TEST_P(StatusUpdateTest, CallsAfterAFailedOneSayTheirTransactionWasAborted) {
  const std::int32_t id = Add("01");
  Add("02");
  RefuseRenames("bad name");
  db_->Exec(
      "INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) "
      "VALUES (2, 30, 1, 2097152)");  // user 2 may only read
  StatusInfo reader;
  const struct {
    const char* label;
    std::string user;
    std::function<void(const std::string&)> call;
    std::int32_t number;
  } later_calls[] = {
      {"Delete, no right", "2", [&](const std::string& dsn) { writer_.Delete(dsn, id); },
       kErrAccessDenied},
      {"GetDetail, no right", "3", [&](const std::string& dsn) { reader.GetDetail(dsn, id); },
       kErrAccessDenied},
      {"Delete", "1", [&](const std::string& dsn) { writer_.Delete(dsn, id); },
       kErrTransactionAborted},
      {"GetDetail", "2", [&](const std::string& dsn) { reader.GetDetail(dsn, id); },
       kErrTransactionAborted},
      {"Create", "1",
       [&](const std::string& dsn) { writer_.Create(dsn, *test::StatusProperties("03", "x")); },
       kErrTransactionAborted},
  };
  for (const auto& c : later_calls) {
    SCOPED_TRACE(c.label);
    TransactionScope scope;
    const ComError failure =
        Raised([&] { writer_.Update(Dsn(), id, *test::StatusProperties("01", "new")); });
    ASSERT_NE(failure.Description().find("bad name"), std::string::npos);
    const ComError later = Raised([&] { c.call(db_->Descriptor("EN", c.user)); });
    EXPECT_EQ(later.Number(), c.number) << later.Description();
    if (c.number == kErrTransactionAborted) {
      EXPECT_EQ(later.Description(),
                "The transaction was aborted by an earlier failure: " + failure.Description());
    }
  }
  EXPECT_EQ(Rows(*db_).size(), 2u);
}

// Another client changes the table's shape (adds a column, widens one)
// while the pool keeps statements prepared for the old shape: no call after
// it fails. Inside a caller's transaction a call may fail once, with the
// database's error; the caller's next transaction works.
TEST_P(StatusUpdateTest, CallsGoOnAfterTheTableChangesShape) {
  StatusInfo reader;
  int round = 0;
  const auto every_call = [&] {
    const std::string top = std::to_string(70 + ++round);
    const std::int32_t id = Add(top, "a");
    const std::int32_t child = Add(top + ".01", "b");
    writer_.Update(Dsn(), child, *test::StatusProperties(top + ".01", "renamed"));
    writer_.Update(Dsn(), child, *test::StatusProperties(top + ".02", "moved"));
    EXPECT_EQ(reader.GetDetail(Dsn(), child)->Value("FName"), Variant("moved"));
    EXPECT_EQ(reader.GetDetailByNumber(Dsn(), top)->Value("FID"), Variant(id));
    EXPECT_FALSE(reader.GetList(Dsn(), 0, id)->Eof());
    writer_.Delete(Dsn(), child);
    writer_.Delete(Dsn(), id);
  };
  every_call();  // every statement is now prepared, on PostgreSQL
  std::vector<std::string> changes = {"ALTER TABLE t_FAStatus ADD COLUMN FExtra INT"};
  if (db_->IsPostgres()) {
    changes.push_back("ALTER TABLE t_FAStatus ALTER COLUMN FName TYPE VARCHAR(120)");
  }
  for (const std::string& change : changes) {
    SCOPED_TRACE(change);
    db_->Exec(change);
    EXPECT_NO_THROW(every_call());
  }

  const std::int32_t id = Add("79", "a");
  db_->Exec("ALTER TABLE t_FAStatus ADD COLUMN FMore INT");
  try {
    TransactionScope scope;
    writer_.Update(Dsn(), id, *test::StatusProperties("79", "in a transaction"));
    scope.Complete();
  } catch (const ComError& error) {
    EXPECT_EQ(error.SqlState(), "0A000") << error.Description();
  }
  {
    TransactionScope scope;
    writer_.Update(Dsn(), id, *test::StatusProperties("79", "next transaction"));
    scope.Complete();
  }
  EXPECT_EQ(Rows(*db_).at("79").name, "next transaction");
}

TEST_P(StatusUpdateTest, FailureAfterWritingLeavesNothing) {
  for (const char* code : {"01", "01.05", "01.05.01", "02", "02.05"}) Add(code);
  const auto before = Rows(*db_);
  const std::string logs = Count("t_OperationLog");
  // A value check that fails after the subtree has already moved.
  auto too_long = test::StatusProperties("02.07", std::string(81, 'x'));
  EXPECT_EQ(Raised([&] { writer_.Update(Dsn(), before.at("01.05").id, *too_long); }).Number(),
            static_cast<std::int32_t>(0x80044046));
  // The database refusing the parent's leaf flag update, which comes after
  // the insert of a child and after the delete of the last child.
  const std::string parent_id = std::to_string(before.at("02").id);
  if (db_->IsPostgres()) {
    db_->ExecScript(
        "CREATE FUNCTION boom() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'boom'; END $$ "
        "LANGUAGE plpgsql;"
        "CREATE TRIGGER boom AFTER UPDATE OF FDetail ON t_FAStatus FOR EACH ROW WHEN (NEW.FID = " +
        parent_id + ") EXECUTE FUNCTION boom()");
  } else {
    db_->ExecScript("CREATE TRIGGER boom AFTER UPDATE OF FDetail ON t_FAStatus WHEN NEW.FID = " +
                    parent_id + " BEGIN SELECT RAISE(ABORT, 'boom'); END");
  }
  EXPECT_NE(Raised([&] { Add("02.01"); }).Number(), 0);
  EXPECT_NE(Raised([&] { writer_.Delete(Dsn(), before.at("02.05").id); }).Number(), 0);
  const auto after = Rows(*db_);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [number, row] : before) {
    ASSERT_TRUE(after.count(number)) << number;
    EXPECT_EQ(after.at(number).parent, row.parent) << number;
    EXPECT_EQ(after.at(number).detail, row.detail) << number;
    EXPECT_EQ(after.at(number).name, row.name) << number;
  }
  EXPECT_EQ(Count("t_OperationLog"), logs);
}

TEST_P(StatusUpdateTest, ConcurrentCreatesOfOneCodeLeaveOneRow) {
  Add("01");
  std::atomic<int> created{0};
  std::atomic<int> duplicates{0};
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      try {
        StatusUpdate writer;
        writer.Create(Dsn(), *test::StatusProperties("01.01", "same"));
        ++created;
      } catch (const ComError& error) {
        if (error.Number() == 5 && error.Description() == "编码为'01.01'的使用状态已经存在！") {
          ++duplicates;
        } else {
          ++other;
          ADD_FAILURE() << error.Number() << " " << error.Description();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(duplicates.load(), 3);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FNumber = '01.01'"), "1");
}

TEST_P(StatusUpdateTest, RandomSequenceKeepsTheTreeConsistent) {
  std::mt19937 random(20261213);
  const char* codes[] = {"01", "02", "01.01", "01.02", "02.01", "01.01.01", "03", "02.01.01"};
  for (int step = 0; step < 40; ++step) {
    const auto rows = Rows(*db_);
    const std::string code = codes[random() % std::size(codes)];
    try {
      switch (random() % 3) {
        case 0:
          Add(code);
          break;
        case 1:
          if (rows.count(code)) {
            writer_.Update(Dsn(), rows.at(code).id,
                           *test::StatusProperties(codes[random() % std::size(codes)], "u"));
          }
          break;
        default:
          if (rows.count(code)) writer_.Delete(Dsn(), rows.at(code).id);
          break;
      }
    } catch (const ComError& error) {
      EXPECT_TRUE(error.Number() == 5 || error.Number() == static_cast<std::int32_t>(0x80044041))
          << error.Number() << " " << error.Description();
    }
    ExpectConsistent(*db_, "step " + std::to_string(step));
  }
}

TEST_P(StatusUpdateTest, ReaderFailureLeavesTheCallersTransactionStanding) {
  StatusInfo reader;
  {
    TransactionScope scope;
    Add("77");
    EXPECT_EQ(Raised([&] { reader.GetDetail(Dsn(), 999999); }).Number(), 5);
    scope.Complete();
  }
  EXPECT_EQ(Rows(*db_).count("77"), 1u) << "a reader's refusal must not undo the caller's work";
  {
    TransactionScope scope;
    Add("78");
    EXPECT_EQ(Raised([&] { Add("78"); }).Number(), 5);
    EXPECT_EQ(Raised([&] { scope.Complete(); }).Number(), kErrTransactionAborted);
  }
  EXPECT_EQ(Rows(*db_).count("78"), 0u) << "a writer's refusal dooms the caller's transaction";
}

TEST_P(StatusUpdateTest, KeyClashIsPassedOnAsTheDatabaseReportsIt) {
  const std::int32_t first = Add("01");
  // Keys from the numbering component, which starts at 1 where the
  // database's own keys already are.
  db_->Exec(
      "UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'Base' AND FKey = "
      "'AutoNumbers'");
  db_->Exec("DELETE FROM t_KeyNumber");
  ASSERT_EQ(first, 1);
  const ComError error = Raised([&] { Add("99", "x"); });
  EXPECT_NE(error.Number(), 5) << error.Description();
  EXPECT_EQ(error.SqlState(), "23505") << error.Description();
  EXPECT_EQ(error.Description().find("已经存在"), std::string::npos) << error.Description();
  EXPECT_EQ(Count("t_FAStatus"), "1");
}

TEST_P(StatusUpdateTest, UpdateKeepsTheTreeFieldsWhateverTheCallerSends) {
  for (const char* code : {"01", "01.05", "01.05.01", "02"}) Add(code);
  const auto before = Rows(*db_);
  const std::int32_t id = before.at("01.05").id;
  auto renamed = test::StatusProperties("01.05", "renamed");
  renamed->SetValue("FLevel", Variant(std::int32_t{7}));
  renamed->SetValue("FParentID", Variant(std::int32_t{4242}));
  renamed->SetValue("FDetail", Variant(std::int32_t{1}));
  renamed->SetValue("FShortNumber", Variant("zz"));
  writer_.Update(Dsn(), id, *renamed);
  auto rows = Rows(*db_);
  EXPECT_EQ(rows.at("01.05").name, "renamed");
  EXPECT_EQ(rows.at("01.05").level, 2);
  EXPECT_EQ(rows.at("01.05").parent, before.at("01").id);
  EXPECT_EQ(rows.at("01.05").detail, 0);
  EXPECT_EQ(db_->Scalar("SELECT FShortNumber FROM t_FAStatus WHERE FID = " + std::to_string(id)),
            "05");
  ExpectConsistent(*db_, "after a rename with tree fields");

  // The whole row as read, sent back with a new code: it moves, and takes
  // the last segment of its new code as its short code.
  StatusInfo reader;
  const auto whole = reader.GetDetail(Dsn(), id);
  whole->SetValue("FNumber", Variant("02.07"));
  writer_.Update(Dsn(), id, *whole);
  rows = Rows(*db_);
  EXPECT_EQ(rows.at("02.07").parent, before.at("02").id);
  EXPECT_EQ(rows.at("02.07.01").level, 3);
  EXPECT_EQ(db_->Scalar("SELECT FShortNumber FROM t_FAStatus WHERE FID = " + std::to_string(id)),
            "07");
  ExpectConsistent(*db_, "after sending back the whole row");
}

TEST_P(StatusUpdateTest, DeleteOfIdZeroLooksBeneathItsCodeOnly) {
  Add("01");
  Add("02");
  const auto insert_zero = [&] {
    db_->Exec(
        "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail) "
        "VALUES (0, '00', 'x', 1, 0, 1)");
  };
  insert_zero();
  writer_.Delete(Dsn(), 0);  // the top-level rows name 0 as parent, yet lie beneath no "00"
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FID = 0"), "0");
  EXPECT_EQ(Rows(*db_).size(), 2u);

  insert_zero();
  Add("00.01");
  EXPECT_EQ(Raised([&] { writer_.Delete(Dsn(), 0); }).Description(),
            "编码为'00'的使用状态下还有下级使用状态，不能删除！");
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FID = 0"), "1");
}

TEST_P(StatusUpdateTest, NullCodeIsRefusedAndWritesNothing) {
  const std::int32_t id = Add("01");
  const std::string logs = Count("t_OperationLog");
  auto null_code = test::StatusProperties("unused", "n");
  null_code->SetValue("FNumber", Variant::MakeNull());
  const struct {
    const char* source;
    std::function<void()> call;
  } cases[] = {
      {"OrvFa.StatusUpdate.Create", [&] { writer_.Create(Dsn(), *null_code); }},
      {"OrvFa.StatusUpdate.Update", [&] { writer_.Update(Dsn(), id, *null_code); }},
  };
  for (const auto& c : cases) {
    const ComError error = Raised(c.call);
    EXPECT_EQ(error.Number(), kErrInvalidUseOfNull) << c.source;
    EXPECT_EQ(error.Source(), c.source);
  }
  EXPECT_EQ(Count("t_FAStatus"), "1");
  EXPECT_EQ(Rows(*db_).at("01").id, id);
  EXPECT_EQ(Count("t_OperationLog"), logs);
}

TEST_P(StatusUpdateTest, MalformedCodesAreRefusedBeforeAnythingIsWritten) {
  Add("05");
  const std::int32_t moving = Add("06");
  const std::string logs = Count("t_OperationLog");
  const std::string malformed[] = {"",
                                   " ",
                                   "05.",
                                   "05..7",
                                   ".05",
                                   " 06",
                                   "06 ",
                                   "05. 1",
                                   "05 .1",
                                   "0\t6",
                                   "06\x7f",
                                   std::string("41\0", 3),
                                   "\n",
                                   "\u3000"
                                   "07",
                                   "07\u3000",
                                   "05.\u00a0"};
  for (const std::string& code : malformed) {
    SCOPED_TRACE(testing::PrintToString(code));
    for (const auto& [source, call] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"OrvFa.StatusUpdate.Create",
              [&] { writer_.Create(Dsn(), *test::StatusProperties(code, "x")); }},
             {"OrvFa.StatusUpdate.Update",
              [&] { writer_.Update(Dsn(), moving, *test::StatusProperties(code, "x")); }}}) {
      const ComError error = Raised(call);
      EXPECT_EQ(error.Number(), kErrMalformedCode) << source;
      EXPECT_EQ(error.Source(), source);
      EXPECT_EQ(error.Kind(), ErrorKind::kInvalidInput);
    }
  }
  EXPECT_EQ(Count("t_FAStatus"), "2");
  EXPECT_EQ(Rows(*db_).at("06").id, moving);
  EXPECT_EQ(Count("t_OperationLog"), logs);

  // The message shows the code with its control characters written out,
  // in the caller's language.
  const auto refusal = [&](const std::string& language) {
    return Raised([&] { writer_.Create(Dsn(language), *test::StatusProperties("05.\x01", "x")); })
        .Description();
  };
  EXPECT_EQ(refusal("CHS"),
            "编码格式不正确：'05.\\u0001'。编码由以“.”分隔的一段或多段组成，每段不能为空，"
            "首尾不能有空白，也不能含有控制字符！");
  EXPECT_EQ(refusal("EN"),
            "Malformed code: '05.\\u0001'. A code is one or more segments separated by \".\"; no "
            "segment may be empty or begin or end with white space, and no control character may "
            "appear in it!");
  EXPECT_TRUE(refusal("CHT").starts_with("編碼格式不正確："));

  // Any other character is a code's to hold.
  for (const char* code : {"０６", "06/1", "0 6", "05.季节", "05.a b"}) Add(code, code);
  EXPECT_EQ(Rows(*db_).at("05.a b").parent, Rows(*db_).at("05").id);
}

TEST_P(StatusUpdateTest, RowsStoredWithMalformedCodesStayWorkable) {
  const std::int32_t parent = Add("05");
  db_->Exec(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FShortNumber) "
      "VALUES ('05.', 'bad', 2, " +
      std::to_string(parent) + ", 1, '')");
  const std::int32_t bad = Rows(*db_).at("05.").id;
  writer_.Update(Dsn(), bad, *test::StatusProperties("05.", "renamed"));
  EXPECT_EQ(Rows(*db_).at("05.").name, "renamed");
  writer_.Update(Dsn(), bad, *test::StatusProperties("05.01", "moved"));
  EXPECT_EQ(Rows(*db_).at("05.01").id, bad);
  writer_.Delete(Dsn(), bad);
  EXPECT_EQ(Count("t_FAStatus"), "1");
}

TEST_P(StatusUpdateTest, OutsideComponentsWorkOnTheDatabaseTheCallDoes) {
  const std::string descriptor = Dsn();
  const std::string rest = descriptor.substr(descriptor.find("};") + 2);
  test::TestDatabase other(GetParam());
  other.InstallSchema();  // where user 1 holds every right
  db_->Exec("DELETE FROM t_AccessRight");

  // A key that another reader of descriptors would take for the first of two
  // connection strings: the access check must run on the database written.
  const std::string two_strings = "x;ConnectString={" + other.ConnectString() +
                                  "};ConnectString={" + db_->ConnectString() + "};" + rest;
  EXPECT_EQ(
      Raised([&] { writer_.Create(two_strings, *test::StatusProperties("77", "a")); }).Number(),
      kErrAccessDenied);
  EXPECT_EQ(Count("t_FAStatus"), "0");
  EXPECT_EQ(other.Scalar("SELECT COUNT(*) FROM t_FAStatus"), "0");
  EXPECT_EQ(other.Scalar("SELECT COUNT(*) FROM t_OperationLog"), "0");

  // A blank before the closing brace: one connection string for the call and
  // its outside components alike, so one session, and the write goes through.
  const std::string blank = "ConnectString={" + other.ConnectString() + " };" + rest;
  writer_.Create(blank, *test::StatusProperties("77", "a"));
  EXPECT_EQ(other.Scalar("SELECT COUNT(*) FROM t_FAStatus"), "1");
  EXPECT_EQ(other.Scalar("SELECT FDescription FROM t_OperationLog"), "新建使用状态:77-a");
}

FASTATUS_INSTANTIATE_FOR_ENGINES(StatusUpdateTest);

}  // namespace
}  // namespace fa
