// Two `fastatus serve` instances on one PostgreSQL database, as a load
// balancer would run them: what one instance answers the other must see at
// once, and clients of both changing the same part of the tree at the same
// time must leave one whole tree, with every call answered and every
// refusal one of the component's own that the race explains.
//
// The stress run lasts FASTATUS_STRESS_SECONDS seconds (3 unless set).
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ServeStressClient.h"
#include "ServerProcess.h"
#include "StressRecord.h"
#include "StressStory.h"
#include "TestDatabases.h"
#include "admin/TokenStore.h"
#include "ado/Recordset.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"
#include "values/Text.h"

namespace fa {
namespace {

using Json = nlohmann::json;
using test::ServeStressClient;
using test::StressRecord;
using testkit::ServerProcess;

constexpr int kClientsPerServer = 4;

// The refusals that a call may meet while other clients change the same
// codes, by call and HTTP status; the error must come from the component
// (its source "OrvFa.<class>.<method>"). A rename keeps the code, so no
// 409 explains its refusal; a 400 means bad input, and the clients send
// none; a 5xx is a fault of the server or the component.
bool IsExpectedRefusal(const std::string& kind) {
  static const char* const kExpected[] = {
      "create 409 ",  // the code exists, or its parent does not (yet, or any more)
      "rename 404 ",  // another client deleted the row
      "keep 404 ",    // deleted
      "keep 409 ",    // the code listed is taken again, or its parent is gone
      "move 404 ",    // deleted
      "move 409 ",    // the code is taken, its parent missing, or it lies beneath the row
      "delete 404 ",  // deleted already
      "delete 409 ",  // it has children by now
  };
  for (const char* prefix : kExpected) {
    if (!kind.starts_with(prefix)) continue;
    // RefusalKind: "<number> <SQLSTATE> <source>: <description>".
    std::istringstream rest(kind.substr(std::string_view(prefix).size()));
    std::string number, state, source;
    rest >> number >> state >> source;
    return source.starts_with("OrvFa.");
  }
  return false;
}

// A field of a row as the server gives it, whatever the case of its key.
std::string FieldText(const std::string& body, std::string_view name) {
  const Json record = Json::parse(body, nullptr, false);
  if (!record.is_object()) return {};
  for (const auto& [key, value] : record.items()) {
    if (EqualsIgnoreCase(key, name)) return value.is_string() ? value.get<std::string>() : "";
  }
  return {};
}

class ServeConcurrencyTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = TokenStore(db_->Descriptor()).Add(1, "two servers").token;
    // Workers enough for a keep-alive connection from every client of
    // this server and every client of the other (its cross-instance
    // checks), so that no client waits for an idle connection to close.
    const std::vector<std::string> options = {"--threads",
                                              std::to_string(2 * kClientsPerServer + 2)};
    for (auto& server : servers_) {
      server = std::make_unique<ServerProcess>(FASTATUS_BINARY, db_->Descriptor(), options);
      ASSERT_GT(server->Port(), 0) << server->Log();
    }
  }

  [[nodiscard]] std::unique_ptr<httplib::Client> Client(int server) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", servers_[server]->Port());
    client->set_default_headers({{"Authorization", "Bearer " + token_}});
    client->set_read_timeout(ServeStressClient::kAnswerSeconds);
    return client;
  }
  static std::int32_t Add(httplib::Client& client, const std::string& number,
                          const std::string& name) {
    const auto result = client.Post(
        "/api/statuses", Json{{"FNumber", number}, {"FName", name}}.dump(), "application/json");
    EXPECT_TRUE(result && result->status == 201) << number;
    return result ? Json::parse(result->body).value("id", 0) : 0;
  }

  // Records, in a table of the test's own, every change of a row's code or
  // name with the transaction that made it: which rows a call moved is
  // seen nowhere else.
  void RecordEveryChange() const {
    db_->Exec(
        "CREATE TABLE stress_change (tx BIGINT NOT NULL, fid INTEGER NOT NULL, "
        "old_number VARCHAR(80), new_number VARCHAR(80), old_name VARCHAR(80), "
        "new_name VARCHAR(80))");
    db_->Exec(
        "CREATE FUNCTION stress_change_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "INSERT INTO stress_change VALUES (txid_current(), NEW.FID, OLD.FNumber, NEW.FNumber, "
        "OLD.FName, NEW.FName); RETURN NULL; END $$");
    db_->Exec(
        "CREATE TRIGGER stress_change_row AFTER UPDATE ON t_FAStatus FOR EACH ROW "
        "WHEN (OLD.FNumber IS DISTINCT FROM NEW.FNumber OR OLD.FName IS DISTINCT FROM NEW.FName) "
        "EXECUTE FUNCTION stress_change_row()");
  }
  // Each row and name written by a transaction that also changed a code.
  [[nodiscard]] std::set<std::pair<std::int32_t, std::string>> NamesWrittenWithAMove() const {
    auto rows = Recordset::Create();
    rows->SetCursorLocation(3);  // adUseClient
    rows->Open(
        "SELECT DISTINCT r.fid, r.new_name FROM stress_change r "
        "WHERE r.old_name IS DISTINCT FROM r.new_name AND EXISTS (SELECT 1 FROM stress_change m "
        "WHERE m.tx = r.tx AND m.old_number IS DISTINCT FROM m.new_number)",
        db_->Open());
    std::set<std::pair<std::int32_t, std::string>> names;
    for (; !rows->Eof(); rows->MoveNext()) {
      const auto fields = rows->GetFields();
      names.emplace(fields.Item(std::size_t{0}).Value().ToInt32(),
                    fields.Item(std::size_t{1}).Value().ToText());
    }
    return names;
  }

  // Waits, no longer than a client would for its answer, until a session
  // of this database waits for a lock (on a table or a row, whichever the
  // writer takes first): a writer queued behind a transaction of the
  // test's own.
  [[nodiscard]] bool WriterWaits() const {
    const auto wait = [this] {
      const std::string waiting =
          "SELECT COUNT(*) FROM pg_stat_activity "
          "WHERE datname = current_database() AND wait_event_type = 'Lock'";
      const auto give_up = std::chrono::steady_clock::now() +
                           std::chrono::seconds(ServeStressClient::kAnswerSeconds);
      while (std::chrono::steady_clock::now() < give_up) {
        if (db_->Scalar(waiting) != "0") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    // On a thread of its own, outside the test's transaction.
    return std::async(std::launch::async, wait).get();
  }

  std::string token_;
  std::array<std::unique_ptr<ServerProcess>, 2> servers_;
};

TEST_P(ServeConcurrencyTest, WhatOneInstanceAnswersTheOtherSeesAtOnce) {
  const auto a = Client(0);
  const auto b = Client(1);
  const std::int32_t parent = Add(*a, "1", "top");
  const auto seen = b->Get(("/api/statuses/" + std::to_string(parent)).c_str());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->status, 200) << seen->body;
  EXPECT_EQ(FieldText(seen->body, "FName"), "top");

  const std::int32_t child = Add(*b, "1.1", "child");
  const std::string child_path = "/api/statuses/" + std::to_string(child);
  const auto moved = a->Patch(("/api/statuses/" + std::to_string(parent)).c_str(),
                              Json{{"FNumber", "2"}}.dump(), "application/json");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 200) << moved->body;
  const auto followed = b->Get(child_path.c_str());
  ASSERT_TRUE(followed);
  EXPECT_EQ(FieldText(followed->body, "FNumber"), "2.1") << "the subtree follows its root";

  const auto removed = b->Delete(child_path.c_str());
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 204) << removed->body;
  const auto gone = a->Get(child_path.c_str());
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404) << gone->body;
  const auto leaf = a->Delete(("/api/statuses/" + std::to_string(parent)).c_str());
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->status, 204) << "the child's delete through the other instance counts: "
                               << leaf->body;
  const auto list = b->Get("/api/statuses");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, "[]");
}

// A rename (a change of the name alone) keeps the code the row has when the
// rename is made, not the one it had when the request came in: a move that
// the rename waited for must stand.
TEST_P(ServeConcurrencyTest, ARenameKeepsTheCodeOfAMoveItWaitedFor) {
  const auto a = Client(0);
  Add(*a, "1", "one");
  Add(*a, "2", "two");
  const std::int32_t id = Add(*a, "1.1", "before");
  const std::string id_text = std::to_string(id);

  // Another writer's move, held open by a transaction of the test's own:
  // it keeps the table as every writer takes it until it commits.
  std::optional<TransactionScope> move;
  move.emplace();
  StatusUpdate().Update(db_->Descriptor(), id, *test::StatusProperties("2.1", "moved"));
  auto rename = std::async(std::launch::async, [&] {
    return a->Patch(("/api/statuses/" + id_text).c_str(), Json{{"FName", "renamed"}}.dump(),
                    "application/json");
  });
  const bool waits = WriterWaits();
  move->Complete();
  move.reset();
  const auto answer = rename.get();
  ASSERT_TRUE(waits) << "the rename never waited for the move";
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID = " + id_text), "2.1")
      << "the rename moved the row back to the code it read before the move";
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FID = " + id_text), "renamed");
  EXPECT_EQ(FieldText(answer->body, "FNumber"), "2.1") << answer->body;
  test::ExpectConsistentTree(test::StatusRows(*db_), "after the rename");
}

TEST_P(ServeConcurrencyTest, ClientsOfBothInstancesLeaveOneWholeTree) {
  RecordEveryChange();
  std::vector<StressRecord::Write> initial;
  {
    const auto a = Client(0);
    for (const char* code : {"1", "1.1", "2", "2.1", "3"}) {
      const std::string name = std::string("init") + code;
      initial.push_back({Add(*a, code, name), name});
    }
  }
  const int first_log = test::LastOperationLogId(*db_);
  const double seconds = test::StressSeconds();

  std::vector<std::unique_ptr<ServeStressClient>> clients;
  for (int worker = 0; worker < 2 * kClientsPerServer; ++worker) {
    const int own = worker % 2;
    clients.push_back(std::make_unique<ServeStressClient>(
        worker, servers_[own]->Port(), servers_[1 - own]->Port(), token_, 20261213u + worker));
  }
  {
    // Every call ends within the clients' timeout, so every thread ends.
    std::vector<std::jthread> threads;
    for (auto& client : clients) {
      threads.emplace_back([&client, seconds] { client->Run(seconds); });
    }
  }

  StressRecord all;
  std::vector<StressRecord::Write> renames;
  std::map<std::string, int> faults;
  for (const auto& client : clients) {
    all.Merge(client->Record());
    renames.insert(renames.end(), client->Renames().begin(), client->Renames().end());
    for (const auto& [kind, count] : client->Faults()) faults[kind] += count;
  }
  int refused = 0;
  for (const auto& [kind, count] : all.refused) refused += count;
  std::cout << "[ stress   ] two instances, " << 2 * kClientsPerServer << " clients, " << seconds
            << " s: " << all.calls << " calls, " << all.created.size() << " creates, "
            << all.updated.size() << " updates (" << renames.size() << " renames), "
            << all.deleted.size() << " deletes succeeded, " << refused << " refused\n";
  for (const auto& [kind, count] : all.refused) {
    std::cout << "[ stress   ]   " << count << " x " << kind << "\n";
    EXPECT_TRUE(IsExpectedRefusal(kind)) << count << " x " << kind;
  }
  for (const auto& [kind, count] : faults) {
    std::cout << "[ stress   ]   fault: " << count << " x " << kind << "\n";
    ADD_FAILURE() << count << " x " << kind;
  }
  EXPECT_GT(all.created.size(), 0u) << "no create succeeded";
  EXPECT_GT(all.updated.size(), 0u) << "no change succeeded";
  EXPECT_GT(all.deleted.size(), 0u) << "no delete succeeded";

  test::ExpectOneStory(*db_, initial, first_log, all);
  const auto moved = NamesWrittenWithAMove();
  for (const auto& rename : renames) {
    EXPECT_EQ(moved.count({rename.id, rename.name}), 0u)
        << "the rename of row " << rename.id << " to " << rename.name
        << " also changed codes: it moved the row back to a code read before another move";
  }
  for (const auto& server : servers_) EXPECT_EQ(server->Stop(), 0) << "a graceful stop";
}

// The native PostgreSQL engine only: two server processes share a database
// only on a database server.
INSTANTIATE_TEST_SUITE_P(Engines, ServeConcurrencyTest,
                         ::testing::Values(test::Engine::kPostgresNative),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

}  // namespace
}  // namespace fa
