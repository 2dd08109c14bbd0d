// `fastatus serve` against the clients of an open network: slow, idle,
// flooding, careless and plainly broken ones, each through a real
// connection to the real program.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "AnswerRecorder.h"
#include "RawConnection.h"
#include "ServerProcess.h"
#include "TestDatabases.h"
#include "admin/TokenStore.h"

namespace fa {
namespace {

using Json = nlohmann::json;
using test::RawConnection;
using testkit::ServerProcess;
using namespace std::chrono_literals;

class ServeLimitsTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = TokenStore(db_->Descriptor()).Add(1, "tests").token;
    db_->Exec("INSERT INTO t_FAStatus (FNumber, FName, FShortNumber) VALUES ('01', 'kept', '01')");
    id_path_ = "/api/statuses/" + db_->Scalar("SELECT FID FROM t_FAStatus WHERE FNumber = '01'");
  }
  void Start(const std::vector<std::string>& options = {}) {
    server_ = std::make_unique<ServerProcess>(FASTATUS_BINARY, db_->Descriptor(), options);
    ASSERT_GT(server_->Port(), 0) << server_->Log();
  }
  [[nodiscard]] httplib::Client Client() const {
    httplib::Client client("127.0.0.1", server_->Port());
    test::RecordAnswers(client);
    client.set_default_headers({{"Authorization", "Bearer " + token_}});
    return client;
  }
  [[nodiscard]] std::string Request(const std::string& method, const std::string& target,
                                    const std::string& body = {}) const {
    return method + " " + target + " HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token_ +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  [[nodiscard]] std::string StoredName() const {
    return db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01'");
  }

  std::string token_;
  std::string id_path_;
  std::unique_ptr<ServerProcess> server_;
};

// The status line's code of the first answer in `text`; 0 when none came.
int StatusOf(const std::string& text) {
  return text.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(text.c_str() + 9) : 0;
}

// Idle connections, clients that send their headers a line at a time or
// their body a byte at a time, and clients that ask for a long list and
// never read it: none of them keeps the service from answering another
// client at once, each is cut off at its deadline, and the service still
// stops at once.
TEST_P(ServeLimitsTest, SlowAndIdleClientsHoldNoWorker) {
  // Far fewer workers than bad connections: were a connection to hold a
  // worker, they would all be taken. The clients that do ask for work (the
  // lists never read) take theirs only while the list is made.
  ASSERT_NO_FATAL_FAILURE(Start({"--threads", "16", "--head-timeout", "4", "--idle-timeout", "1",
                                 "--write-timeout", "3", "--min-body-rate", "1000000"}));
  db_->Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
      "INSERT INTO t_FAStatus (FNumber, FName, FShortNumber) "
      "SELECT '9' || CAST(i AS VARCHAR(10)), 'a name long enough to fill the list', 'x' FROM n");
  std::vector<std::unique_ptr<RawConnection>> idle, slow_head, slow_body, unread;
  for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<RawConnection>(server_->Port()));
  for (int i = 0; i < 16; ++i) {
    slow_head.push_back(std::make_unique<RawConnection>(server_->Port()));
    slow_head.back()->Send("GET /healthz HTTP/1.1\r\n");
    slow_body.push_back(std::make_unique<RawConnection>(server_->Port()));
    slow_body.back()->Send("POST /api/statuses HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n");
  }
  for (int i = 0; i < 8; ++i) {
    unread.push_back(std::make_unique<RawConnection>(server_->Port(), 4096));
    unread.back()->Send(Request("GET", "/api/statuses"));
  }
  std::atomic<bool> done = false;
  std::thread dribbler([&] {
    while (!done) {
      for (auto& connection : slow_head) connection->Send("X-Slow: 1\r\n");
      for (auto& connection : slow_body) connection->Send("x");
      std::this_thread::sleep_for(200ms);
    }
  });
  httplib::Client client = Client();
  // Well within every deadline of the crowd: an answer that waited for one
  // of them to pass would come too late.
  client.set_read_timeout(3, 0);
  const auto until = std::chrono::steady_clock::now() + 2500ms;
  int answered = 0;
  bool all_answered = true;
  while (all_answered && std::chrono::steady_clock::now() < until) {
    for (const std::string& path : {std::string("/healthz"), id_path_}) {
      const auto answer = client.Get(path.c_str());
      all_answered = all_answered && answer;
      EXPECT_TRUE(answer) << path << " after " << answered << " answers";
      if (answer) {
        EXPECT_EQ(answer->status, 200) << path;
      }
      ++answered;
    }
    std::this_thread::sleep_for(100ms);
  }
  // Past their deadlines every one of them has been let go.
  EXPECT_TRUE(idle.front()->ClosedWithin(6s)) << "an idle connection";
  EXPECT_TRUE(slow_head.front()->ClosedWithin(6s)) << "a header a line at a time";
  EXPECT_TRUE(slow_body.front()->ClosedWithin(6s)) << "a body a byte at a time";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(unread.front()->ClosedWithin(6s)) << "an answer never read";
  done = true;
  dribbler.join();
  const auto stop_started = std::chrono::steady_clock::now();
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stop_started, 5s);
}

// A body past --max-body, whatever its framing, and headers past their
// size or number are refused as soon as they pass it, without a token and
// without the service holding what was sent.
TEST_P(ServeLimitsTest, FloodsAreRefusedAtTheirLimits) {
  ASSERT_NO_FATAL_FAILURE(Start({"--max-body", "65536", "--max-header-bytes", "16384"}));
  const std::size_t memory_before = server_->ResidentBytes();
  const auto flood = [&](const std::string& head, const std::string& piece) {
    RawConnection connection(server_->Port());
    connection.Send(head);
    std::string answer;
    for (std::size_t sent = 0; sent < (50u << 20) && StatusOf(answer) == 0; sent += piece.size()) {
      if (!connection.Send(piece)) break;
      answer += connection.ReadUntil("\r\n\r\n", 0ms);
    }
    answer += connection.ReadUntil("\r\n\r\n", 5s);
    return StatusOf(answer);
  };
  const std::string chunk(65536, 'x');
  EXPECT_EQ(flood("POST /api/statuses HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "10000\r\n" + chunk + "\r\n"),
            413);
  EXPECT_EQ(
      flood("POST /api/statuses HTTP/1.1\r\nHost: t\r\nContent-Length: 52428800\r\n\r\n", chunk),
      413);
  EXPECT_EQ(
      flood("GET /healthz HTTP/1.1\r\nHost: t\r\n", "X-Long: " + std::string(8000, 'a') + "\r\n"),
      431);
  EXPECT_EQ(flood("GET /healthz HTTP/1.1\r\nHost: t\r\n", "X-Short: a\r\n"), 431)
      << "more header fields than --max-headers";
  EXPECT_LT(server_->ResidentBytes(), memory_before + (16u << 20));
  EXPECT_EQ(Client().Get("/healthz")->status, 200);
}

// A write takes the query parameters it knows, spelt as it knows them, and
// nothing else: a preview misspelt is refused, never carried out.
TEST_P(ServeLimitsTest, WritesRefuseParametersTheyDoNotKnow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  httplib::Client client = Client();
  const std::string rename = R"({"FName":"changed"})";
  for (const char* query : {"?dryRun=yes", "?dryRun=True", "?dryRun=on", "?dryRun=2", "?dryRun=",
                            "?dryRun", "?dryrun=1", "?dryRun=1&dryRun=0", "?dryRun=%FF"}) {
    const auto answer = client.Patch((id_path_ + query).c_str(), rename, "application/json");
    ASSERT_TRUE(answer) << query;
    EXPECT_EQ(answer->status, 400) << query << ": " << answer->body;
    EXPECT_EQ(StoredName(), "kept") << query;
  }
  EXPECT_EQ(
      client.Post("/api/statuses?parent=1", R"({"FNumber":"02"})", "application/json")->status,
      400);
  EXPECT_EQ(client.Delete((id_path_ + "?force=1").c_str())->status, 400);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus"), "1");
  for (const char* preview : {"?dryRun=1", "?dryRun=true"}) {
    const auto answer = client.Patch((id_path_ + preview).c_str(), rename, "application/json");
    EXPECT_EQ(answer->status, 200) << preview << ": " << answer->body;
    EXPECT_NE(answer->body.find("changes"), std::string::npos) << answer->body;
  }
  EXPECT_EQ(StoredName(), "kept");
  EXPECT_EQ(client.Patch((id_path_ + "?dryRun=false").c_str(), rename, "application/json")->status,
            200);
  EXPECT_EQ(StoredName(), "changed");
  // A read ignores what it does not know, as before.
  EXPECT_EQ(client.Get("/api/statuses?cacheBuster=1")->status, 200);
}

// Requests sent back to back are answered in order on one connection; a
// broken request is answered and its connection closed; a path, a query or
// a body that is no UTF-8 text is refused before the database sees it.
TEST_P(ServeLimitsTest, RequestsAreAnsweredInOrderAndBrokenOnesRefused) {
  ASSERT_NO_FATAL_FAILURE(Start());
  RawConnection pipelined(server_->Port());
  pipelined.Send(Request("GET", "/api/statuses/by-number/77") + Request("GET", id_path_) +
                 Request("GET", "/no-such-page"));
  const std::string answers = pipelined.ReadUntil("/no-such-page", 5s);
  const std::size_t first = answers.find("HTTP/1.1 404");
  const std::size_t second = answers.find("HTTP/1.1 200", first);
  const std::size_t third = answers.find("HTTP/1.1 404", second);
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos &&
              third != std::string::npos)
      << answers;

  const struct {
    const char* what;
    std::string bytes;
    int status;
  } broken[] = {
      {"no request line", "GARBAGE\r\n\r\n", 400},
      {"a bad length", "POST /api/statuses HTTP/1.1\r\nHost: t\r\nContent-Length: x\r\n\r\n", 400},
      {"a method with a quote", "GE\"T /healthz HTTP/1.1\r\nHost: t\r\n\r\n", 400},
      {"a control byte in the target", "GET /he\x01z HTTP/1.1\r\nHost: t\r\n\r\n", 400},
  };
  for (const auto& c : broken) {
    RawConnection connection(server_->Port());
    connection.Send(c.bytes);
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer;
    EXPECT_TRUE(connection.ClosedWithin(1s)) << c.what;
  }

  httplib::Client client = Client();
  for (const char* path : {"/api/statuses/by-number/%FF", "/api/statuses/by-number/0%001",
                           "/api/statuses/by-number/%C0%AF", "/api/statuses?sort=%FF"}) {
    const auto answer = client.Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 400) << path << ": " << answer->body;
  }
  const auto bad_body =
      client.Post("/api/statuses", "{\"FNumber\":\"02\",\"FName\":\"\xFF\"}", "application/json");
  EXPECT_EQ(bad_body->status, 400) << bad_body->body;
  const auto nul_code =
      client.Post("/api/statuses", R"({"FNumber":"0\u00002"})", "application/json");
  EXPECT_EQ(nul_code->status, 400) << nul_code->body;

  // A path that exists, with a method it does not take.
  const auto put = client.Put("/api/statuses", "{}", "application/json");
  EXPECT_EQ(put->status, 405);
  EXPECT_EQ(put->get_header_value("Allow"), "GET, POST, HEAD");
  const auto head = client.Head("/healthz");
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  EXPECT_EQ(client.Get("/healthz")->get_header_value("Cache-Control"), "no-store");
}

// No client address holds more connections than its share, and the
// service holds no more than its total.
TEST_P(ServeLimitsTest, ConnectionsAreCappedPerClient) {
  ASSERT_NO_FATAL_FAILURE(Start({"--max-connections-per-client", "4"}));
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawConnection>(server_->Port()));
  std::this_thread::sleep_for(200ms);  // each taken in before the next test
  RawConnection one_too_many(server_->Port());
  one_too_many.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_TRUE(one_too_many.ClosedWithin(2s));
  held.pop_back();
  std::this_thread::sleep_for(200ms);
  RawConnection next(server_->Port());
  next.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(StatusOf(next.ReadUntil("\r\n\r\n", 5s)), 200);
}

// Methods a client invents count as one series, and the exposition passes
// Prometheus's own check.
TEST_P(ServeLimitsTest, MetricsStayFewAndWellFormed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const std::string& method : {std::string("FOO"), "BAR" + std::string(4000, 'R')}) {
    RawConnection connection(server_->Port());
    connection.Send(method + " /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_NE(StatusOf(connection.ReadUntil("\r\n\r\n", 5s)), 0) << method.substr(0, 3);
  }
  const std::string metrics = Client().Get("/metrics")->body;
  EXPECT_EQ(metrics.find("FOO"), std::string::npos);
  EXPECT_EQ(metrics.find("BARR"), std::string::npos);
  EXPECT_NE(metrics.find("method=\"other\""), std::string::npos) << metrics;
  const auto file = std::filesystem::temp_directory_path() / test::UniqueName("metrics-");
  {
    std::ofstream out(file);
    out << metrics;
  }
  EXPECT_EQ(std::system(("promtool check metrics < " + file.string()).c_str()), 0) << metrics;
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeLimitsTest,
                         ::testing::Values(test::Engine::kSqliteNative,
                                           test::Engine::kPostgresNative),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

}  // namespace
}  // namespace fa
