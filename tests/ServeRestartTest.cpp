// `fastatus serve` while its PostgreSQL server restarts, or ends the
// service's sessions, under writers. Restarting the server ends every
// other test's sessions too, so these run in a program of their own that
// the test command runs alone (FASTATUS_PG_RESTART names the command).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "TestDatabases.h"
#include "admin/TokenStore.h"

namespace fa {
namespace {

using testkit::ServerProcess;
using namespace std::chrono_literals;

// The longest a request may go unanswered: the provider's bounds on a
// server that has gone (connect 10 s, keepalives about 11 s) and then some.
constexpr int kAnswerSeconds = 25;

class ServeRestartTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    restart_ = test::Environment("FASTATUS_PG_RESTART").value_or("");
    if (restart_.empty()) GTEST_SKIP() << "FASTATUS_PG_RESTART names no restart command";
    token_ = TokenStore(db_->Descriptor()).Add(1, "writers").token;
    for (int i = 0; i < 2; ++i) {
      servers_.push_back(std::make_unique<ServerProcess>(
          FASTATUS_BINARY, db_->Descriptor(), std::vector<std::string>{"--stop-timeout", "3"}));
      ASSERT_GT(servers_.back()->Port(), 0) << servers_.back()->Log();
    }
  }

  // Writers through both instances, each a new code a request, until
  // `done`; every answer and its code is kept.
  void Write(int writer, const std::atomic<bool>& done) {
    httplib::Client client("127.0.0.1", servers_[writer % 2]->Port());
    client.set_read_timeout(kAnswerSeconds, 0);
    client.set_default_headers({{"Authorization", "Bearer " + token_}});
    for (int n = 0; !done; ++n) {
      const std::string code = std::to_string(writer) + "." + std::to_string(n);
      // The parent of each writer's codes exists from the start.
      const auto answer = client.Post("/api/statuses", nlohmann::json{{"FNumber", code}}.dump(),
                                      "application/json");
      const std::lock_guard lock(mutex_);
      answers_.emplace(code, answer ? answer->status : 0);
      std::this_thread::sleep_for(20ms);
    }
  }

  // Whether both instances write again within a few seconds, without a
  // restart of their own.
  void ExpectServingAgain(const std::string& after) {
    for (const auto& server : servers_) {
      httplib::Client client("127.0.0.1", server->Port());
      client.set_default_headers({{"Authorization", "Bearer " + token_}});
      bool ready = false;
      for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        const auto answer = client.Get("/readyz");
        ready = answer && answer->status == 200;
        if (!ready) std::this_thread::sleep_for(100ms);
      }
      EXPECT_TRUE(ready) << "ready again after " << after;
    }
  }

  std::string restart_;
  std::string token_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::mutex mutex_;
  std::map<std::string, int> answers_;
};

TEST_P(ServeRestartTest, WritersSeeOnlyAnswersAndNothingAcknowledgedIsLost) {
  const auto session_cut = [&] {
    // The server ends the sessions of everyone but the caller.
    db_->Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  };
  const auto restart = [&] { ASSERT_EQ(std::system((restart_ + " >/dev/null").c_str()), 0); };
  for (int writer = 1; writer <= 4; ++writer) {
    db_->Exec("INSERT INTO t_FAStatus (FNumber, FName, FShortNumber, FDetail) VALUES ('" +
              std::to_string(writer) + "', 'writer', '" + std::to_string(writer) + "', 0)");
  }
  std::atomic<bool> done = false;
  std::vector<std::thread> writers;
  for (int writer = 1; writer <= 4; ++writer)
    writers.emplace_back([&, writer] { Write(writer, done); });
  const std::pair<const char*, std::function<void()>> events[] = {{"a restart", restart},
                                                                  {"a cut", session_cut},
                                                                  {"a second restart", restart},
                                                                  {"a second cut", session_cut},
                                                                  {"a third restart", restart}};
  for (const auto& [what, event] : events) {
    std::this_thread::sleep_for(1s);
    event();
    std::this_thread::sleep_for(500ms);
    ExpectServingAgain(what);
  }
  std::this_thread::sleep_for(1s);
  done = true;
  for (std::thread& writer : writers) writer.join();

  std::map<int, int> by_status;
  for (const auto& [code, status] : answers_) {
    ++by_status[status];
    EXPECT_TRUE(status == 201 || status == 503) << code << " answered " << status;
    if (status == 201) {
      EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FNumber = '" + code + "'"), "1")
          << code << " was acknowledged";
    }
  }
  EXPECT_GT(by_status[201], 100);
  for (const auto& server : servers_) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
}

// A call that waits on the database (for a lock another session holds)
// does not keep a stopping service: past --stop-timeout the database
// cancels it, its transaction rolls back, and the service exits.
TEST_P(ServeRestartTest, StopEndsACallStuckOnTheDatabase) {
  test::TableLockHolder writer(*db_);
  auto pending = std::thread([&] {
    httplib::Client client("127.0.0.1", servers_[0]->Port());
    client.set_read_timeout(kAnswerSeconds, 0);
    client.Post("/api/statuses", {{"Authorization", "Bearer " + token_}}, R"({"FNumber":"01"})",
                "application/json");
  });
  std::this_thread::sleep_for(500ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(servers_[0]->Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  pending.join();
  writer.Release();
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FNumber = '01'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeRestartTest,
                         ::testing::Values(test::Engine::kPostgresNative),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

}  // namespace
}  // namespace fa
