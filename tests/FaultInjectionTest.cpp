// Every statement of a changing call failing in turn: the call must raise,
// leave every row as it was, and leave nothing behind that spoils the next
// call. The faults come from a provider wrapped around the real one, so the
// component runs unchanged on real databases. Also: a log entry that the
// database refuses, and a server that stops in the middle of a call.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FaultInjectingProvider.h"
#include "TestDatabases.h"
#include "ado/Recordset.h"
#include "ado/SessionPool.h"
#include "components/DefaultComponents.h"
#include "data/CDataSource.h"
#include "data/Dialect.h"
#include "data/SchemaInstaller.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"

namespace fa {
namespace {

using test::Engine;
using test::FaultInjectingProvider;

// Every row and column of `table`, one line per row, in key order.
std::vector<std::string> TableRows(const std::shared_ptr<Connection>& connection,
                                   const std::string& table, const std::string& key) {
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  rows->Open("SELECT * FROM " + table + " ORDER BY " + key, connection);
  std::vector<std::string> lines;
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto fields = rows->GetFields();
    std::string line;
    for (std::size_t i = 0; i < fields.Count(); ++i) {
      const Variant value = fields.Item(i).Value();
      line += fields.Item(i).Name() + "=" + (value.IsNull() ? "<null>" : value.ToText()) + "|";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The tables a changing call may touch. A call that fails leaves no
// history either, and no change named for the history triggers.
struct Snapshot {
  std::vector<std::string> statuses, log, key_numbers, history, change_named;
  bool operator==(const Snapshot&) const = default;
};

// What the SQLite schema keeps of the change being named: nothing, outside
// a call. PostgreSQL keeps it in the transaction's settings.
std::vector<std::string> ChangeNamed(const std::shared_ptr<Connection>& connection) {
  if (CDataSource::DialectOf(*connection).EndChangeStatement().empty()) return {};
  return TableRows(connection, "t_FAStatusChange", "FSlot");
}

Snapshot Take(const std::shared_ptr<Connection>& connection) {
  return {TableRows(connection, "t_FAStatus", "FID"),
          TableRows(connection, "t_OperationLog", "FID"),
          TableRows(connection, "t_KeyNumber", "FTableName"),
          TableRows(connection, "t_FAStatusHistory", "FID"), ChangeNamed(connection)};
}

std::string Describe(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// A statement text with its numbers blanked: ids and keys move on from one
// fault point to the next, the statements stay the same.
std::string Shape(const std::string& sql) {
  std::string shape;
  for (const char c : sql) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      shape += c;
    } else if (shape.empty() || shape.back() != '#') {
      shape += '#';
    }
  }
  return shape;
}

// The calls under test. Each has a compensating call that brings the tree
// back to the same codes, names and links (ids and counters move on), so
// that the next fault point starts from the same shape.
enum class Operation { kCreate, kCreateWithKeyNumbers, kMoveDeeper, kDelete };

const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::kCreate:
      return "Create";
    case Operation::kCreateWithKeyNumbers:
      return "CreateWithKeyNumbers";
    case Operation::kMoveDeeper:
      return "MoveDeeper";
    case Operation::kDelete:
      return "Delete";
  }
  return "?";
}

class FaultInjectionTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    faulty_dsn_ = db_->Descriptor();
    const std::size_t at = faulty_dsn_.find(db_->ConnectString());
    ASSERT_NE(at, std::string::npos);
    faulty_dsn_.replace(at, db_->ConnectString().size(), faulty_.Wrap(db_->ConnectString()));
    for (const char* code : {"01", "01.05", "01.05.01", "01.05.02", "02", "03", "03.01"}) {
      writer_.Create(db_->Descriptor(), *test::StatusProperties(code, "n"));
    }
  }

  void TearDown() override {
    // The pool holds wrapped sessions; they go before their provider.
    SessionPool::Instance().Clear();
    SchemaTest::TearDown();
  }

  std::int32_t IdOf(const std::string& code) const {
    const std::string id = db_->Scalar("SELECT FID FROM t_FAStatus WHERE FNumber = '" + code + "'");
    return id.empty() ? -1 : std::stoi(id);
  }
  std::string Column(const std::string& column, const std::string& code) const {
    return db_->Scalar("SELECT " + column + " FROM t_FAStatus WHERE FNumber = '" + code + "'");
  }

  // The call under test, through the wrapped provider.
  void Call(Operation operation) {
    switch (operation) {
      case Operation::kCreate:
      case Operation::kCreateWithKeyNumbers:
        writer_.Create(faulty_dsn_, *test::StatusProperties("02.09", "new"));
        return;
      case Operation::kMoveDeeper:
        writer_.Update(faulty_dsn_, IdOf("01.05"), *test::StatusProperties("03.01.05", "moved"));
        return;
      case Operation::kDelete:
        writer_.Delete(faulty_dsn_, IdOf("03.01"));
        return;
    }
  }

  // What a completed call leaves.
  void ExpectDone(Operation operation, const std::string& when) const {
    switch (operation) {
      case Operation::kCreate:
      case Operation::kCreateWithKeyNumbers:
        EXPECT_EQ(Column("FParentID", "02.09"), std::to_string(IdOf("02"))) << when;
        EXPECT_EQ(Column("FDetail", "02"), "0") << when;
        if (operation == Operation::kCreateWithKeyNumbers) {
          EXPECT_GE(IdOf("02.09"), 1000) << when << ": the key came from t_KeyNumber";
        }
        return;
      case Operation::kMoveDeeper:
        EXPECT_EQ(Column("FLevel", "03.01.05.02"), "4") << when;
        EXPECT_EQ(Column("FName", "03.01.05"), "moved") << when;
        EXPECT_EQ(Column("FDetail", "01"), "1") << when;
        EXPECT_EQ(Column("FDetail", "03.01"), "0") << when;
        EXPECT_EQ(IdOf("01.05.01"), -1) << when;
        return;
      case Operation::kDelete:
        EXPECT_EQ(IdOf("03.01"), -1) << when;
        EXPECT_EQ(Column("FDetail", "03"), "1") << when;
        return;
    }
  }

  // Brings the codes back through the plain provider.
  void Undo(Operation operation) {
    switch (operation) {
      case Operation::kCreate:
      case Operation::kCreateWithKeyNumbers:
        writer_.Delete(db_->Descriptor(), IdOf("02.09"));
        return;
      case Operation::kMoveDeeper:
        writer_.Update(db_->Descriptor(), IdOf("03.01.05"), *test::StatusProperties("01.05", "n"));
        return;
      case Operation::kDelete:
        writer_.Create(db_->Descriptor(), *test::StatusProperties("03.01", "n"));
        return;
    }
  }

  // The last log line's text.
  std::string LastLog() const {
    return db_->Scalar("SELECT FDescription FROM t_OperationLog ORDER BY FID DESC");
  }

  void RunEveryFaultPoint(Operation operation);
  void ExpectStoppedAt(const std::vector<std::string>& ran,
                       const std::vector<std::string>& statements, int k,
                       const std::string& when) const;

  FaultInjectingProvider faulty_;
  std::string faulty_dsn_;
  StatusUpdate writer_;
};

// The call runs as an unfailed one up to statement k, which fails. What it
// asks after that never takes effect, though the plan may see it: a held
// statement is seen when it is held, and those held after the failed one
// before its failure came to light are dropped with it; a failure may also
// first come to light at the log entry, whose guard lets it pass, and the
// session then refuses whatever the call asks until its transaction ends.
// The snapshots taken around the call show that none of it stayed.
void FaultInjectionTest::ExpectStoppedAt(const std::vector<std::string>& ran,
                                         const std::vector<std::string>& statements, int k,
                                         const std::string& when) const {
  const auto failed_at = static_cast<std::size_t>(k);
  ASSERT_GE(ran.size(), failed_at) << when;
  for (std::size_t i = 0; i < failed_at; ++i) {
    EXPECT_EQ(Shape(ran[i]), Shape(statements[i])) << when << ": statement " << i + 1;
  }
}

void FaultInjectionTest::RunEveryFaultPoint(Operation operation) {
  const std::string name = NameOf(operation);
  // What a process asks once per database (whether the schema has the log
  // function) is asked by a first call, so that it is no fault point.
  faulty_.Disarm();
  ASSERT_NO_THROW(Call(operation)) << name;
  Undo(operation);
  // A successful call next: its statements are the fault points. Each
  // call starts on a new session, since a session runs its one-time
  // settings on first use only.
  SessionPool::Instance().Clear();
  faulty_.Disarm();
  ASSERT_NO_THROW(Call(operation)) << name;
  const std::vector<std::string> statements = faulty_.StatementTexts();
  const int n = static_cast<int>(statements.size());
  ASSERT_GT(n, 3) << name;
  ExpectDone(operation, name + " unarmed");
  Undo(operation);

  int refused = 0;
  for (int k = 1; k <= n; ++k) {
    const std::string when = name + ", statement " + std::to_string(k) + " of " +
                             std::to_string(n) + " failing: " + statements[k - 1];
    // Both kinds of failure a server gives mid-transaction: a lost
    // connection (the session is dropped) and a serialization failure (the
    // session stays).
    const std::string sql_state = k % 2 == 1 ? "08S01" : "40001";
    const Snapshot before = Take(db_->Open());
    const std::string last_log = LastLog();
    SessionPool::Instance().Clear();
    faulty_.ArmFailure(k, sql_state);
    ComError raised(0, "", "");
    bool failed = false;
    try {
      Call(operation);
    } catch (const ComError& error) {
      raised = error;
      failed = true;
    }
    ASSERT_TRUE(faulty_.Fired()) << when;
    const std::vector<std::string> ran = faulty_.StatementTexts();
    faulty_.Disarm();

    // Where the entry is written in a subtransaction of the database's own
    // (fastatus_write_log), held with the commit, nothing fails for the
    // entry's sake: a failure there is the session's, and fails the change
    // as at any other statement.
    if (statements[k - 1].find("t_OperationLog") != std::string::npos ||
        statements[k - 1].find("fa_operation_log") != std::string::npos) {
      // A failing log entry (or the savepoint taken for it) never fails the
      // change: the change stands, without its entry, and the call goes on.
      EXPECT_FALSE(failed) << when << ": " << raised.Description();
      ExpectDone(operation, when);
      EXPECT_EQ(LastLog(), last_log) << when;
      const Snapshot kept = Take(db_->Open());
      EXPECT_EQ(kept.log, before.log) << when;
      EXPECT_GT(kept.history.size(), before.history.size()) << when << ": the change's history";
      EXPECT_TRUE(kept.change_named.empty()) << when;
      Undo(operation);
      continue;
    }
    ++refused;
    ExpectStoppedAt(ran, statements, k, when);
    ASSERT_TRUE(failed) << when;
    EXPECT_EQ(raised.SqlState(), sql_state) << when << ": " << raised.Description();
    EXPECT_EQ(raised.Number(), AdoNumberForSqlState(sql_state)) << when;
    const Snapshot after = Take(db_->Open());
    EXPECT_EQ(after.statuses, before.statuses) << when << "\nbefore:\n"
                                               << Describe(before.statuses) << "after:\n"
                                               << Describe(after.statuses);
    EXPECT_EQ(after.log, before.log) << when;
    EXPECT_EQ(after.key_numbers, before.key_numbers) << when << "\nbefore:\n"
                                                     << Describe(before.key_numbers) << "after:\n"
                                                     << Describe(after.key_numbers);
    EXPECT_EQ(after.history, before.history) << when << "\nbefore:\n"
                                             << Describe(before.history) << "after:\n"
                                             << Describe(after.history);
    EXPECT_EQ(after.change_named, before.change_named) << when;

    // The same call again, unarmed, through the same pool (holding the
    // failed call's session unless it was lost): it works.
    ASSERT_NO_THROW(Call(operation)) << when << ": the next call";
    ExpectDone(operation, when + ", the next call");
    Undo(operation);
  }
  std::cout << "[ faults   ] " << test::EngineName(GetParam()) << " " << name << ": " << n
            << " fault points, " << refused << " refused, " << n - refused
            << " absorbed (log entry)\n";
}

TEST_P(FaultInjectionTest, CreateLeavesNothingAtAnyFaultPoint) {
  RunEveryFaultPoint(Operation::kCreate);
}

TEST_P(FaultInjectionTest, CreateWithKeyNumbersLeavesNothingAtAnyFaultPoint) {
  db_->Exec(
      "UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'Base' AND "
      "FKey = 'AutoNumbers'");
  db_->Exec("INSERT INTO t_KeyNumber (FTableName, FNextNumber) VALUES ('T_FAStatus', 1000)");
  RunEveryFaultPoint(Operation::kCreateWithKeyNumbers);
}

TEST_P(FaultInjectionTest, MoveDeeperLeavesNothingAtAnyFaultPoint) {
  RunEveryFaultPoint(Operation::kMoveDeeper);
}

TEST_P(FaultInjectionTest, DeleteLeavesNothingAtAnyFaultPoint) {
  RunEveryFaultPoint(Operation::kDelete);
}

// The log entry failing in the database itself rather than before it gets
// there: on an engine where a failed statement spoils the transaction, the
// change must still commit.
TEST_P(FaultInjectionTest, LogEntryRefusedByTheDatabaseKeepsTheChange) {
  if (db_->IsPostgres()) {
    db_->ExecScript(
        "CREATE FUNCTION refuse_log() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no log'; END "
        "$$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse_log BEFORE INSERT ON t_OperationLog FOR EACH ROW "
        "EXECUTE FUNCTION refuse_log()");
  } else {
    db_->ExecScript(
        "CREATE TRIGGER refuse_log BEFORE INSERT ON t_OperationLog "
        "BEGIN SELECT RAISE(ABORT, 'no log'); END");
  }
  const Snapshot before = Take(db_->Open());
  const struct { Operation operation; } cases[] = {{Operation::kCreate}, {Operation::kDelete}};
  for (const auto& c : cases) {
    const std::string name = NameOf(c.operation);
    try {
      Call(c.operation);
    } catch (const ComError& error) {
      ADD_FAILURE() << name << " failed with " << error.Number() << " " << error.SqlState() << ": "
                    << error.Description();
      continue;
    }
    ExpectDone(c.operation, name + ", which reported success");
    EXPECT_EQ(Take(db_->Open()).log, before.log) << name;
  }
}

// A PostgreSQL database whose schema came before fastatus_write_log (until
// fastatus init runs again) lacks it: the entry is written after a
// savepoint then, and the change still commits with it.
TEST_P(FaultInjectionTest, LogEntryWithoutTheLogFunctionOfTheSchemaIsStillWritten) {
  if (!db_->IsPostgres()) GTEST_SKIP() << "a PostgreSQL schema's function";
  db_->Exec(
      "DROP FUNCTION fastatus_write_log(integer, varchar, integer, varchar, varchar, varchar, "
      "text)");
  const std::size_t entries = Take(db_->Open()).log.size();
  Call(Operation::kCreate);
  ExpectDone(Operation::kCreate, "create");
  EXPECT_EQ(Take(db_->Open()).log.size(), entries + 1);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(FaultInjectionTest);

// A PostgreSQL cluster of the test's own, which it may stop and start: the
// server that the test command shares between tests must keep running.
// Built and removed by scripts/pg-cluster.sh.
class PrivateCluster {
 public:
  // Whether the server binaries are installed.
  static bool Available() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
      if (std::filesystem::exists(entry.path() / "bin" / "initdb")) return true;
    }
    return false;
  }

  PrivateCluster() : port_(FreePort()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fastatus-stop.XXXXXX");
    dir_ = ::mkdtemp(pattern.data());
    Run("init " + dir_ + " " + std::to_string(port_));
    std::ifstream(std::filesystem::path(dir_) / "password") >> password_;
  }
  ~PrivateCluster() {
    // Sessions on the cluster go before it does.
    SessionPool::Instance().Clear();
    std::system((Script() + " remove " + dir_).c_str());
  }
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  void Stop() const { Run("stop " + dir_); }
  void Start() const { Run("start " + dir_ + " " + std::to_string(port_)); }
  // `extra` entries make a connection string of its own, with sessions of
  // its own in the pool.
  [[nodiscard]] std::string ConnectString(const std::string& extra = {}) const {
    return "Provider=PostgreSQL;host=127.0.0.1;port=" + std::to_string(port_) +
           ";dbname=postgres;user=fastatus;password=" + password_ + ";" + extra;
  }

 private:
  static std::string Script() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" /
            "pg-cluster.sh")
        .string();
  }
  static void Run(const std::string& arguments) {
    const std::string command = Script() + " " + arguments;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  // A loopback port that the kernel has just handed out and taken back.
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  int port_;
  std::string dir_;
  std::string password_;  // written by the script's init
};

// The server going away at a chosen statement of a subtree move: the call
// raises (no crash, no hang), nothing of it stays, and once the server is
// back the next calls work, also those that find a session in the pool
// that was idle while the server was down.
TEST(ServerStop, MidCallLeavesNothingAndTheNextCallWorks) {
  if (!PrivateCluster::Available()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "no PostgreSQL server binaries";
    GTEST_SKIP() << "no PostgreSQL server binaries";
  }
  DefaultComponents::Register();
  PrivateCluster cluster;
  {
    TransactionScope scope;
    auto connection = Connection::Create();
    connection->Open(cluster.ConnectString());
    SchemaInstaller::Install(*connection);
    scope.Complete();
  }
  const std::string tail = ";LANGUAGE=CHS;UserID=1;DBMS Name=PostgreSQL;DBMS Version=15";
  const std::string plain_dsn = "ConnectString={" + cluster.ConnectString() + "}" + tail;
  FaultInjectingProvider faulty;
  const std::string faulty_dsn =
      "ConnectString={" + faulty.Wrap(cluster.ConnectString()) + "}" + tail;
  StatusUpdate writer;
  for (const char* code : {"01", "01.05", "01.05.01", "01.05.02", "02", "03", "03.01"}) {
    writer.Create(plain_dsn, *test::StatusProperties(code, "n"));
  }
  // Each read through a connection string of its own: a pooled session
  // from before a stop would fail the read, not the component.
  int reads = 0;
  const auto read_tables = [&] {
    auto connection = Connection::Create();
    connection->Open(cluster.ConnectString("application_name=read" + std::to_string(++reads)));
    return Take(connection);
  };
  const auto id_of = [&](const std::string& code) {
    auto connection = Connection::Create();
    connection->Open(cluster.ConnectString("application_name=read" + std::to_string(++reads)));
    auto rows = Recordset::Create();
    rows->Open("SELECT FID FROM t_FAStatus WHERE FNumber = '" + code + "'", connection);
    return rows->Eof() ? -1 : rows->GetFields().Item(std::size_t{0}).Value().ToInt32();
  };

  // The statements of the move, counted on a successful one. The second
  // count is the one that holds: a new session runs one-time settings
  // first, and the armed calls find the pool's session already set.
  std::vector<std::string> statements;
  for (int round = 0; round < 2; ++round) {
    faulty.Disarm();
    writer.Update(faulty_dsn, id_of("01.05"), *test::StatusProperties("03.01.05", "moved"));
    statements = faulty.StatementTexts();
    writer.Update(plain_dsn, id_of("03.01.05"), *test::StatusProperties("01.05", "n"));
  }
  const int n = static_cast<int>(statements.size());
  ASSERT_GT(n, 3);

  // The statement after the first write, so that the call has changed rows
  // when the server goes.
  int after_first_write = 0;
  for (int i = 0; i + 1 < n && after_first_write == 0; ++i) {
    std::string keyword = statements[i].substr(0, 6);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (keyword == "UPDATE" || keyword == "INSERT" || keyword == "DELETE")
      after_first_write = i + 2;
  }
  ASSERT_GT(after_first_write, 0);

  // The first statement, the one after the first write, the log entry's
  // (the server gone there fails the commit, not only the log).
  for (const int k : {1, after_first_write, n}) {
    const std::string when = "server stopped before statement " + std::to_string(k) + " of " +
                             std::to_string(n) + " (" + statements[k - 1] + ")";
    const std::int32_t id = id_of("01.05");
    // A call through the plain descriptor leaves its session idle in the
    // pool, where it stays while the server is down.
    writer.Update(plain_dsn, id, *test::StatusProperties("01.05", "before " + std::to_string(k)));
    const Snapshot before = read_tables();
    faulty.ArmHook(k, [&] { cluster.Stop(); });
    bool raised = false;
    try {
      writer.Update(faulty_dsn, id, *test::StatusProperties("03.01.05", "moved"));
    } catch (const ComError& error) {
      raised = true;
      std::cout << "[ stop     ] " << when << ": " << error.Number() << " " << error.SqlState()
                << " " << error.Source() << ": " << error.Description() << "\n";
    }
    ASSERT_TRUE(faulty.Fired()) << when;
    faulty.Disarm();
    EXPECT_TRUE(raised) << when;
    cluster.Start();
    EXPECT_EQ(read_tables(), before) << when;

    // The plain descriptor's pool holds a session from before the stop;
    // the wrapped descriptor's lost its session in the failed call.
    for (const std::string* dsn : {&plain_dsn, &faulty_dsn}) {
      const std::string which = *dsn == plain_dsn ? "plain" : "wrapped";
      EXPECT_NO_THROW(
          writer.Update(*dsn, id_of("01.05"), *test::StatusProperties("01.05", "renamed " + which)))
          << when << ", the next call through the " << which << " descriptor";
    }
  }
}

}  // namespace
}  // namespace fa
