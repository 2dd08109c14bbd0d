// fastatus serve as a client meets it: the real program on a loopback port,
// called through a real HTTP client, on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "AnswerRecorder.h"
#include "RawConnection.h"
#include "ServerProcess.h"
#include "TestDatabases.h"
#include "admin/AccessRights.h"
#include "admin/TokenStore.h"
#include "runtime/TransactionScope.h"
#include "values/Text.h"

namespace fa {
namespace {

using Json = nlohmann::json;
using testkit::ServerProcess;

// Adds to the schema fixture a token for user 1, a server process and a client that sends the
// token. SetUp starts no server, because the tests need different options; server_ and client_ are
// null until a test calls Start or fills them itself.
class ServeTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure in the base only returns from its own SetUp, so it has to be asked
    // for here before db_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = TokenStore(db_->Descriptor()).Add(1, "tests").token;
  }
  // The ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE. A
  // second call replaces server and client on the same database; the new process is started before
  // the old object is destroyed.
  void Start(const std::vector<std::string>& options = {}) {
    server_ = std::make_unique<ServerProcess>(FASTATUS_BINARY, db_->Descriptor(), options);
    ASSERT_GT(server_->Port(), 0) << server_->Log();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    test::RecordAnswers(*client_);
    // Goes with each call through client_. Tests that need no token or another one make a client
    // of their own.
    client_->set_default_headers({{"Authorization", "Bearer " + token_}});
  }
  httplib::Result Post(const std::string& path, const Json& body,
                       const httplib::Headers& headers = {}) {
    return client_->Post(path.c_str(), headers, body.dump(), "application/json");
  }
  httplib::Result Patch(const std::string& path, const Json& body) {
    return client_->Patch(path.c_str(), body.dump(), "application/json");
  }
  // Creates a status and returns its id, or 0 when there was no answer or no id in it. A wrong
  // status is a non-fatal failure, so the test goes on. A code such as "01.01" needs its parent
  // "01" added before.
  std::int32_t Add(const std::string& number) {
    const auto result = Post("/api/statuses", {{"FNumber", number}, {"FName", "n " + number}});
    EXPECT_TRUE(result && result->status == 201) << number;
    return result ? Json::parse(result->body).value("id", 0) : 0;
  }

  std::string token_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

// Takes a parent and a child through create, list, read, preview, change and delete, then asks the
// service's own routes. The steps build on each other: the metrics and log checks at the end look
// for the child's delete.
TEST_P(ServeTest, EveryRouteAnswersAsTheComponent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto created =
      Post("/api/statuses", {{"FNumber", "01"}, {"FName", "在用"}, {"FWhetherDepr", 1}});
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  const std::int32_t id = Json::parse(created->body).at("id").get<std::int32_t>();
  EXPECT_EQ(created->get_header_value("Location"), "/api/statuses/" + std::to_string(id));
  const std::int32_t child = Add("01.01");

  const auto list = client_->Get("/api/statuses?columns=short");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  // ordered_json keeps the keys as they were sent. Plain json would sort them, FName before
  // FNumber, and the column order could not be checked.
  const auto rows = nlohmann::ordered_json::parse(list->body);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : rows[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"FID", "FNumber", "FName"}))
      << "the table's spelling on every engine";

  const auto detail = client_->Get(("/api/statuses/" + std::to_string(id)).c_str());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->status, 200);
  Json record = Json::parse(detail->body);
  for (auto& [key, value] : record.items()) {
    if (EqualsIgnoreCase(key, "FName")) {
      EXPECT_EQ(value, "在用");
    }
  }
  // %2E is an encoded dot, so the route has to decode the code to "01.01" before it looks it up.
  const auto by_number = client_->Get("/api/statuses/by-number/01%2E01");
  ASSERT_TRUE(by_number);
  EXPECT_EQ(by_number->status, 200) << by_number->body;

  // The preview writes nothing; the real change answers with the row.
  const auto preview =
      Patch("/api/statuses/" + std::to_string(child) + "?dryRun=1", {{"FNumber", "02"}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->status, 200) << preview->body;
  EXPECT_EQ(Json::parse(preview->body).at("changes").size(), 2u) << preview->body;
  // Asked of the database directly, so the check does not rest on what the service says about its
  // own preview.
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID = " + std::to_string(child)),
            "01.01");
  // A row goes back as it was read, with a field changed; a read-only field
  // changed is refused.
  const std::string child_path = "/api/statuses/" + std::to_string(child);
  // The whole record is sent back, read-only fields included. They are accepted as long as their
  // values are unchanged.
  Json row = Json::parse(client_->Get(child_path.c_str())->body);
  row["FName"] = "闲置";
  const auto renamed = Patch(child_path, row);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->status, 200) << renamed->body;
  EXPECT_NE(renamed->body.find("闲置"), std::string::npos) << renamed->body;
  // Each value differs from the child's own: its level is 2, not 5, and `id` is the parent's.
  const Json read_only_changes = {{"FLevel", 5}, {"FID", id}, {"FShortNumber", "9"}};
  for (const auto& [key, value] : read_only_changes.items()) {
    // Starts from the row as last answered each time, so exactly one field differs and the refusal
    // can only be about that one.
    Json changed = Json::parse(renamed->body);
    changed[key] = value;
    const auto refused = Patch(child_path, changed);
    EXPECT_EQ(refused->status, 400) << key << ": " << refused->body;
  }
  EXPECT_EQ(db_->Scalar("SELECT FLevel FROM t_FAStatus WHERE FID = " + std::to_string(child)), "2");

  const auto removed = client_->Delete(("/api/statuses/" + std::to_string(child)).c_str());
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 204);

  for (const char* path : {"/api/info", "/healthz", "/readyz", "/metrics", "/openapi.json"}) {
    const auto answer = client_->Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path << ": " << answer->body;
  }
  // The label holds the route's pattern, not the id called, so calls for different rows are
  // counted together. The 204 comes from the child's delete above.
  const auto metrics = client_->Get("/metrics");
  EXPECT_NE(metrics->body.find("route=\"/api/statuses/{id}\",status=\"204\""), std::string::npos)
      << metrics->body;
  EXPECT_TRUE(
      Json::parse(client_->Get("/openapi.json")->body).at("paths").contains("/api/statuses/{id}"));
  // The access log names the user and the route, never the token.
  EXPECT_EQ(server_->Stop(), 0);
  // Taken after the server has stopped, when it writes no further lines.
  const std::string log = server_->Log();
  EXPECT_NE(log.find("user=1 DELETE /api/statuses/{id} 204"), std::string::npos) << log;
  EXPECT_EQ(log.find(token_), std::string::npos);
}

// A status's detail says how many asset cards use it, in every card table
// together; a row sent back as read may carry the count, which is no column.
TEST_P(ServeTest, DetailCountsTheCardsThatUseTheStatus) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::int32_t used = Add("01");
  const std::int32_t unused = Add("02");
  const std::string used_id = std::to_string(used);
  db_->Exec("INSERT INTO T_FaCard (FNumber, FName, FStatusId) VALUES ('c1', 'a', " + used_id +
            "), ('c2', 'b', " + used_id + ")");
  db_->Exec("INSERT INTO T_FaBalCard (FCardID, FStatusId) VALUES (1, " + used_id + ")");
  const struct {
    std::string path;
    std::int64_t cards;
  } cases[] = {
      {"/api/statuses/" + used_id, 3},
      {"/api/statuses/by-number/01", 3},
      {"/api/statuses/" + std::to_string(unused), 0},
  };
  for (const auto& c : cases) {
    const auto answer = client_->Get(c.path.c_str());
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, 200) << c.path << ": " << answer->body;
    EXPECT_EQ(Json::parse(answer->body).at("cards"), c.cards) << answer->body;
  }
  Json row = Json::parse(client_->Get(("/api/statuses/" + used_id).c_str())->body);
  row["FName"] = "renamed";
  const auto renamed = Patch("/api/statuses/" + used_id, row);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->status, 200) << renamed->body;
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FID = " + used_id), "renamed");
}

// A client learns who its token names and what the user may do, so that it
// offers only that; a user without any right learns it too.
TEST_P(ServeTest, MeNamesTheUserAndTheirRights) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TokenStore store(db_->Descriptor());
  AccessRights(db_->Descriptor()).Grant(2, kRightRead | kRightModify);
  const struct {
    std::int32_t user;
    Json rights;
  } cases[] = {
      {1, {"read", "create", "modify", "delete"}},
      {2, {"read", "modify"}},
      {3, Json::array()},
  };
  httplib::Client bare("127.0.0.1", server_->Port());
  test::RecordAnswers(bare);
  for (const auto& c : cases) {
    const std::string token = c.user == 1 ? token_ : store.Add(c.user, "me").token;
    const auto answer = bare.Get("/api/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(answer) << c.user;
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(Json::parse(answer->body), (Json{{"user", c.user}, {"rights", c.rights}}))
        << answer->body;
  }
  const auto anonymous = bare.Get("/api/me");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401) << anonymous->body;
}

// Runs a table of requests that must be refused, each with the status expected. The two rows added
// first are the duplicate, the parent with a child and the target of the changes; at the end they
// must still be the only rows.
TEST_P(ServeTest, EachKindOfErrorHasItsStatus) {
  // The limit lies between two of the cases: a name of 200 characters fits the body and is refused
  // as too long (400), one of 2000 exceeds the body itself (413).
  ASSERT_NO_FATAL_FAILURE(Start({"--max-body", "1024"}));
  const std::int32_t parent = Add("01");
  Add("01.01");
  TokenStore store(db_->Descriptor());
  const NewToken revoked = store.Add(1, "revoked");
  // Revoked in the database while the server is already running, so the server has to notice it
  // without a restart.
  store.Revoke(revoked.id);
  // A valid token of a user who was given no rights here: the caller is known, so the answer is
  // 403 and not 401.
  const std::string unprivileged = store.Add(2, "no rights").token;
  const std::string id_path = "/api/statuses/" + std::to_string(parent);

  // The calls are kept as functions so that none runs before the loop reaches it. They refer to
  // the locals of this test, which outlive the loop.
  struct Case {
    const char* what;
    std::function<httplib::Result()> call;
    int status;
  };
  // Has no default Authorization header, unlike client_, so the first case really sends no token.
  httplib::Client bare("127.0.0.1", server_->Port());
  test::RecordAnswers(bare);
  const auto with_token = [&](const std::string& token) {
    return bare.Get("/api/statuses", {{"Authorization", "Bearer " + token}});
  };
  // 401 stands for a caller not recognised, 403 for one without the right, 404 for something that
  // is not there, 409 for a request that conflicts with the rows present, and 400 for one that is
  // wrong in itself.
  const Case cases[] = {
      {"no token", [&] { return bare.Get("/api/statuses"); }, 401},
      {"unknown token", [&] { return with_token("fa_999_" + std::string(64, '0')); }, 401},
      {"revoked token", [&] { return with_token(revoked.token); }, 401},
      {"junk token", [&] { return with_token("};UserID=1;{"); }, 401},
      {"no right", [&] { return with_token(unprivileged); }, 403},
      {"facts without the right to read",
       [&] {
         return bare.Get("/api/info", {{"Authorization", "Bearer " + unprivileged}});
       },
       403},
      {"no such status", [&] { return client_->Get("/api/statuses/987654"); }, 404},
      {"no such code", [&] { return client_->Get("/api/statuses/by-number/77"); }, 404},
      {"no such route", [&] { return client_->Get("/api/nothing"); }, 404},
      {"code exists",
       [&] {
         return Post("/api/statuses", {{"FNumber", "01"}});
       },
       409},
      {"parent missing",
       [&] {
         // Well-formed, but there is no "09" to hold it: a conflict with the table's state, hence
         // 409 and not 400.
         return Post("/api/statuses", {{"FNumber", "09.01"}});
       },
       409},
      {"has children", [&] { return client_->Delete(id_path.c_str()); }, 409},
      {"id 0",
       [&] {
         // Answers 400, not 404: id 0 is no status a client may change, whether or not the table
         // has such a row.
         return Patch("/api/statuses/0", {{"FNumber", "05"}});
       },
       400},
      {"id too large", [&] { return client_->Get("/api/statuses/99999999999"); }, 400},
      {"bad sort", [&] { return client_->Get("/api/statuses?sort=FNumber;drop"); }, 400},
      {"bad parent", [&] { return client_->Get("/api/statuses?parent=x"); }, 400},
      {"name too long",
       [&] {
         return Post("/api/statuses", {{"FNumber", "02"}, {"FName", std::string(200, 'x')}});
       },
       400},
      {"malformed code",
       [&] {
         // The part between the two dots is empty.
         return Post("/api/statuses", {{"FNumber", "01..2"}});
       },
       400},
      {"code with a NUL",
       [&] {
         // The length has to be given: built from the literal alone, the string would end before
         // the NUL and be the valid code "05".
         return Post("/api/statuses", {{"FNumber", std::string("05\0", 3)}});
       },
       400},
      {"malformed new code",
       [&] {
         return Patch(id_path, {{"FNumber", "02 "}});
       },
       400},
      {"malformed JSON",
       [&] { return client_->Post("/api/statuses", "{\"FNumber\":", "application/json"); }, 400},
      {"unknown field",
       [&] {
         // FLevel is a column of the table, but a create does not take it; it is refused, not
         // silently dropped.
         return Post("/api/statuses", {{"FNumber", "03"}, {"FLevel", 1}});
       },
       400},
      {"wrong type",
       [&] {
         return Post("/api/statuses", {{"FNumber", 3}});
       },
       400},
      {"no code",
       [&] {
         return Post("/api/statuses", {{"FName", "x"}});
       },
       400},
      {"body too large",
       [&] {
         return Post("/api/statuses", {{"FNumber", "04"}, {"FName", std::string(2000, 'x')}});
       },
       413},
  };
  for (const Case& c : cases) {
    const auto result = c.call();
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
    // Parsed without exceptions, so a body that is no JSON fails the check below with its case
    // named. Refusals by the HTTP layer, such as an unknown route or too large a body, must have
    // the same form.
    const Json body = Json::parse(result->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("number") && body.contains("description"))
        << c.what << ": " << result->body;
    // HTTP requires a 401 to name the scheme the client should use.
    if (c.status == 401) {
      EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer") << c.what;
    }
  }
  EXPECT_EQ(test::StatusRows(*db_).size(), 2u) << "nothing refused was written";

  // A NUL in a text would be cut off, or refused, by the database: it is
  // refused before, on every engine.
  const auto nul_name =
      Post("/api/statuses", {{"FNumber", "06"}, {"FName", std::string("a\0b", 3)}});
  ASSERT_TRUE(nul_name);
  EXPECT_EQ(nul_name->status, 400) << nul_name->body;
}

// A request without the right to change is refused at once while another
// writer holds the table, a rename that sends no code among them.
TEST_P(ServeTest, RefusedChangesWaitForNoLock) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // All writes of the preparation come before the lock is taken; this one would otherwise wait for
  // it as well.
  const std::int32_t id = Add("01");
  // With this right user 2 passes for a reader, so the 403s below come from the missing right to
  // change and not from a user without rights.
  db_->Exec(
      "INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) "
      "VALUES (2, 30, 1, 2097152)");  // reading only
  const std::string reader = TokenStore(db_->Descriptor()).Add(2, "reader").token;
  test::TableLockHolder writer(*db_);
  httplib::Client client("127.0.0.1", server_->Port());
  test::RecordAnswers(client);
  client.set_default_headers({{"Authorization", "Bearer " + reader}});
  // A request that waits for the lock waits for as long as it is held.
  client.set_read_timeout(30, 0);
  const std::string path = "/api/statuses/" + std::to_string(id);
  // The rename stands beside the code change because it touches no code and could take another
  // path to the lock.
  const std::pair<const char*, std::function<httplib::Result()>> calls[] = {
      {"rename",
       [&] { return client.Patch(path.c_str(), R"({"FName":"x"})", "application/json"); }},
      {"code change",
       [&] { return client.Patch(path.c_str(), R"({"FNumber":"02"})", "application/json"); }},
      {"create",
       [&] { return client.Post("/api/statuses", R"({"FNumber":"03"})", "application/json"); }},
      {"delete", [&] { return client.Delete(path.c_str()); }},
  };
  for (const auto& [what, call] : calls) {
    // A call that waited would run into the 30 s limit and give no result, which the ASSERT
    // reports as such.
    const auto answer = call();
    ASSERT_TRUE(answer) << what << ": no answer while another writer held the table";
    EXPECT_EQ(answer->status, 403) << what << ": " << answer->body;
  }
  writer.Release();
}

// Another client changes the table's shape while the service's pool keeps
// statements prepared for the old one: no request after it fails.
TEST_P(ServeTest, RequestsGoOnAfterTheTableChangesShape) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int round = 0;
  // One round of create, change, read and delete on codes of its own: "71" in the first, "72" in
  // the second. It removes what it added, so the rounds do not affect each other.
  const auto every_call = [&](const std::string& when) {
    const std::string top = std::to_string(70 + ++round);
    const std::int32_t id = Add(top);
    const std::int32_t child = Add(top + ".01");
    const std::string child_path = "/api/statuses/" + std::to_string(child);
    // The second change moves the child from, say, "71.01" to "71.02". Its id stays, so child_path
    // is still right for the reads and the delete.
    for (const auto& change : {Json{{"FName", "renamed"}}, Json{{"FNumber", top + ".02"}}}) {
      const auto patched = Patch(child_path, change);
      EXPECT_TRUE(patched && patched->status == 200) << when << ": " << patched->body;
    }
    // By id, by code and as a list, so that each way of reading meets the new shape.
    for (const std::string& path :
         {child_path, "/api/statuses/by-number/" + top, std::string("/api/statuses")}) {
      const auto read = client_->Get(path.c_str());
      EXPECT_TRUE(read && read->status == 200) << when << " " << path;
    }
    // The child goes first: a status that has children is refused with 409.
    for (const std::int32_t gone : {child, id}) {
      const auto deleted = client_->Delete(("/api/statuses/" + std::to_string(gone)).c_str());
      EXPECT_TRUE(deleted && deleted->status == 204) << when << ": " << deleted->body;
    }
  };
  // Needed before any change: it makes the service run its statements against the old shape, so
  // that the later rounds meet whatever it kept.
  every_call("before");
  std::vector<std::string> changes = {"ALTER TABLE t_FAStatus ADD COLUMN FExtra INT"};
  // SQLite has no ALTER COLUMN ... TYPE, so this change is made on PostgreSQL alone.
  if (db_->IsPostgres()) {
    changes.push_back("ALTER TABLE t_FAStatus ALTER COLUMN FName TYPE VARCHAR(120)");
  }
  // The same server process goes on through all the changes, and each round starts right after its
  // change.
  for (const std::string& change : changes) {
    db_->Exec(change);
    every_call(change);
  }
}

TEST_P(ServeTest, MessagesComeInTheLanguageAsked) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Each description is only the start of the message expected. For French, which is asked for
  // before English, just the part that does not depend on the language is checked.
  const struct {
    const char* accept_language;
    const char* description;
  } cases[] = {
      {"", "ID=987654的使用状态没有找到！"},
      {"zh-CN,zh;q=0.9", "ID=987654的使用状态没有找到！"},
      {"zh-TW", "ID=987654的使用狀態沒有找到！"},
      {"fr;q=1, en;q=0.5", "ID=987654"},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    // The empty entry sends no header at all, which is not the same as an empty one, and expects
    // the simplified Chinese text.
    if (*c.accept_language != '\0') headers.emplace("Accept-Language", c.accept_language);
    const auto result = client_->Get("/api/statuses/987654", headers);
    ASSERT_TRUE(result) << c.accept_language;
    const std::string description = Json::parse(result->body).at("description");
    // rfind from position 0 can match only there, so this tests that the message starts with the
    // text.
    EXPECT_EQ(description.rfind(c.description, 0), 0u) << c.accept_language << ": " << description;
  }
  // Checked by the absence of a Chinese word, so the English wording may change without breaking
  // the test.
  const auto english = client_->Get("/api/statuses/987654", {{"Accept-Language", "en-GB"}});
  EXPECT_EQ(Json::parse(english->body).at("description").get<std::string>().find("没有"),
            std::string::npos);
}

// The page and its files need no token and come exactly as web/ holds
// them, under a policy that lets the page run only its own script and reach
// only this server; the API still needs the token.
TEST_P(ServeTest, ServesThePageWithoutATokenUnderItsOwnPolicy) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A client without the default token, so the 200s below show that the page needs none.
  httplib::Client anonymous("127.0.0.1", server_->Port());
  test::RecordAnswers(anonymous);
  const struct {
    const char* path;
    const char* file;
    const char* media_type;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/state.js", "state.js", "text/javascript; charset=utf-8"},
      {"/texts.js", "texts.js", "text/javascript; charset=utf-8"},
      {"/api.js", "api.js", "text/javascript; charset=utf-8"},
      {"/messages.js", "messages.js", "text/javascript; charset=utf-8"},
      {"/tree.js", "tree.js", "text/javascript; charset=utf-8"},
      {"/dialogs.js", "dialogs.js", "text/javascript; charset=utf-8"},
      {"/codechange.js", "codechange.js", "text/javascript; charset=utf-8"},
      {"/style.css", "style.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "favicon.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    const auto answer = anonymous.Get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, 200) << c.path;
    // Opened as binary because the comparison is byte for byte; no line ending may be translated.
    std::ifstream file(std::filesystem::path(FASTATUS_WEB_DIR) / c.file, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(file), {}};
    // A file that could not be opened reads as empty and would match an empty answer; this keeps
    // that from passing.
    EXPECT_FALSE(expected.empty()) << c.file;
    EXPECT_EQ(answer->body, expected) << c.path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.media_type) << c.path;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
    const std::string policy = answer->get_header_value("Content-Security-Policy");
    // The semicolon after script-src 'self' is part of the text sought: it shows that no further
    // source follows in that directive.
    for (const char* directive : {"default-src 'self'", "script-src 'self';", "connect-src 'self'",
                                  "frame-ancestors 'none'"}) {
      EXPECT_NE(policy.find(directive), std::string::npos) << c.path << ": " << policy;
    }
  }
  EXPECT_EQ(anonymous.Get("/api/statuses")->status, 401);
  // Near misses of /app.js: one has a character too many, the other an "x" for the dot. They would
  // be served if the path were matched as a loose pattern.
  EXPECT_EQ(anonymous.Get("/app.jsx")->status, 404);
  EXPECT_EQ(anonymous.Get("/appxjs")->status, 404);
}

// Whatever a request says, the call runs as the token's user with the
// server's database, and the log records the connection's address.
TEST_P(ServeTest, NoRequestTextReachesTheDescriptor) {
  // The forwarded address is used only with this option, and without a number it stands for one
  // proxy.
  ASSERT_NO_FATAL_FAILURE(Start({"--trust-proxy"}));
  // Holds the characters that structure a descriptor (semicolon, equals sign, braces) and settings
  // for another user, address and language. Pasted in unquoted, it would change whom the call runs
  // as.
  const std::string tricky = "x;UserID=2;IP={9.9.9.9};LANGUAGE=EN}=";
  const auto created = Post("/api/statuses", {{"FNumber", "01"}, {"FName", tricky}},
                            {{"Accept-Language", "en;UserID=2;{"},
                             {"X-Forwarded-For", "10.0.0.1;UserID=2"},
                             {"User-Agent", "};UserID=2"}});
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  // The text must also arrive unaltered: dropping or escaping the characters would not do.
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '01'"), tricky);
  EXPECT_EQ(db_->Scalar("SELECT FUserID FROM t_OperationLog"), "1");
  EXPECT_EQ(db_->Scalar("SELECT FIP FROM t_OperationLog"), "127.0.0.1")
      << "a forwarded address that is no address is not taken";
  // A code, a sort order and a path may hold the same characters.
  const std::string code = "0{;UserID=2;}=";
  const auto coded = Post("/api/statuses", {{"FNumber", code}});
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->status, 201) << coded->body;
  // The path is the percent-encoded form of `code`: %7B and %7D are the braces, %3B the semicolon
  // and %3D the equals sign.
  const auto by_code = client_->Get("/api/statuses/by-number/0%7B%3BUserID%3D2%3B%7D%3D");
  ASSERT_TRUE(by_code);
  EXPECT_EQ(by_code->status, 200) << by_code->body;
  EXPECT_EQ(client_->Get("/api/statuses?sort=FName%3BUserID%3D2")->status, 400);
  // Covers the calls so far together: not one was logged under another user.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog WHERE FUserID <> 1"), "0");
  // Our proxy appends the address it took the request from: what stands
  // left of it the client wrote.
  const auto forwarded =
      Post("/api/statuses", {{"FNumber", "02"}}, {{"X-Forwarded-For", "10.0.0.7, 10.0.0.1"}});
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(db_->Scalar("SELECT FIP FROM t_OperationLog WHERE FDescription LIKE '%02%'"),
            "10.0.0.1");
  // Replaces the server but keeps the database, so the earlier log rows remain and the next check
  // has to pick its own by code.
  ASSERT_NO_FATAL_FAILURE(Start({"--trust-proxy=2"}));
  const auto two_hops = Post("/api/statuses", {{"FNumber", "03"}},
                             {{"X-Forwarded-For", "10.0.0.9, 10.0.0.7, 10.0.0.1"}});
  ASSERT_TRUE(two_hops);
  EXPECT_EQ(db_->Scalar("SELECT FIP FROM t_OperationLog WHERE FDescription LIKE '%03%'"),
            "10.0.0.7");
}

TEST_P(ServeTest, ServesHttpsWithTheGivenCertificate) {
  // A folder of its own name, so that test programs running side by side do not overwrite each
  // other's key.
  const auto folder = std::filesystem::temp_directory_path() / test::UniqueName("fastatus-tls-");
  std::filesystem::create_directories(folder);
  const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Started directly and not through Start, which would make a plain HTTP client. client_ stays
  // null in this test.
  server_ = std::make_unique<ServerProcess>(
      FASTATUS_BINARY, db_->Descriptor(),
      std::vector<std::string>{"--tls-cert", cert, "--tls-key", key, "--head-timeout", "2"});
  ASSERT_GT(server_->Port(), 0) << server_->Log();
  // A client that never starts its handshake holds nothing: it is served
  // beside, and let go at the head's deadline.
  test::RawConnection silent(server_->Port());
  httplib::SSLClient client("127.0.0.1", server_->Port());
  test::RecordAnswers(client);
  // The certificate is self-signed, so it serves as its own authority and verification can stay
  // on.
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  const auto answer = client.Get("/api/statuses", {{"Authorization", "Bearer " + token_}});
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Strict-Transport-Security"), "max-age=31536000");
  // The head's deadline is 2 s; the 6 s leave room for a slow machine.
  EXPECT_TRUE(silent.ClosedWithin(std::chrono::seconds(6)));
  // TLS 1.3, and 1.2 with forward secrecy and an AEAD cipher only.
  const struct {
    const char* options;
    bool accepted;
  } handshakes[] = {
      {"-tls1_3", true},
      {"-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", true},
      {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA", false},
      {"-tls1_2 -cipher AES128-GCM-SHA256", false},
      {"-tls1_2 -cipher AES256-SHA", false},
      {"-tls1_1 -cipher ALL:@SECLEVEL=0", false},
  };
  for (const auto& handshake : handshakes) {
    // With its input at /dev/null s_client ends once connected, and its exit status tells whether
    // the handshake succeeded.
    const std::string command =
        "openssl s_client -connect 127.0.0.1:" + std::to_string(server_->Port()) + " " +
        handshake.options + " </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()) == 0, handshake.accepted) << handshake.options;
  }
  // Plain HTTP gets no answer from the TLS port.
  httplib::Client plain("127.0.0.1", server_->Port());
  test::RecordAnswers(plain);
  // Either outcome will do: a connection closed without an answer, or an answer other than 200.
  const auto refused = plain.Get("/healthz");
  EXPECT_TRUE(!refused || refused->status != 200);
  std::filesystem::remove_all(folder);
}

// SIGTERM while a call waits for the table: the call finishes and is
// answered, the server then exits 0 and takes no new connection.
TEST_P(ServeTest, StopsGracefullyDuringARunningCall) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A transaction of the test's own holds the table until it is dropped.
  std::optional<TransactionScope> holder;
  // Entered before the connection opens and the lock is taken, so that dropping the scope is what
  // gives the table free.
  holder.emplace();
  const auto connection = Connection::Create();
  connection->Open(db_->ConnectString());
  // PostgreSQL can lock the table by name. SQLite has no such statement, but an uncommitted insert
  // keeps other writers out just as well.
  connection->Execute(db_->IsPostgres()
                          ? "LOCK TABLE t_FAStatus IN EXCLUSIVE MODE"
                          : "INSERT INTO t_FAStatus (FNumber, FName) VALUES ('zz', 'lock')");
  // Runs in a thread of its own because the call cannot return before the lock is dropped further
  // down.
  auto pending = std::async(std::launch::async, [&] {
    httplib::Client client("127.0.0.1", server_->Port());
    test::RecordAnswers(client);
    client.set_read_timeout(30);
    return client.Post("/api/statuses", {{"Authorization", "Bearer " + token_}},
                       Json{{"FNumber", "01"}}.dump(), "application/json");
  });
  // The order is the point of the test: by now the call should be waiting for the table, then the
  // stop is asked for, and only after another pause is the lock dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto stopped = std::async(std::launch::async, [&] { return server_->Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Has to come before pending.get(): the call waits for this lock, and the test would otherwise
  // wait for the call.
  holder.reset();
  const auto answer = pending.get();
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 201) << answer->body;
  EXPECT_EQ(stopped.get(), 0);
  // The answer given during the stop was true: the row is committed.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus WHERE FNumber = '01'"), "1");
  httplib::Client late("127.0.0.1", server_->Port());
  test::RecordAnswers(late);
  EXPECT_FALSE(late.Get("/healthz"));
}

// A database that cannot be reached: the server lives, is not ready, and
// says so without naming where the database was.
TEST_P(ServeTest, UnreachableDatabaseIsServiceUnavailable) {
  // SQLite works on a file and has no server that could be away.
  if (!db_->IsPostgres()) GTEST_SKIP() << "a server that is not there";
  // Nothing is expected to listen on port 1, so connecting fails at once. The password is a word
  // that can be searched for in the answer and the log.
  const std::string unreachable =
      "ConnectString={Provider=PostgreSQL;host=127.0.0.1;port=1;dbname=none;user=fa;"
      "password=secret-word};LANGUAGE=CHS;UserID=1;DBMS Name=PostgreSQL;DBMS Version=15";
  // Start would pass the descriptor of the test's own database, so the process is made here with
  // the unreachable one.
  server_ =
      std::make_unique<ServerProcess>(FASTATUS_BINARY, unreachable, std::vector<std::string>{});
  ASSERT_GT(server_->Port(), 0) << server_->Log();
  httplib::Client client("127.0.0.1", server_->Port());
  test::RecordAnswers(client);
  // The two routes differ on purpose: the process is alive and says so, while readiness depends on
  // the database.
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  EXPECT_EQ(client.Get("/readyz")->status, 503);
  // The token has the right form, but it can only be checked in the database. The answer must
  // therefore be 503, not a 401 that would tell the client its token is wrong.
  const auto answer =
      client.Get("/api/statuses", {{"Authorization", "Bearer fa_1_" + std::string(64, 'a')}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503) << answer->body;
  for (const char* hidden : {"secret-word", "port 1", "127.0.0.1"}) {
    EXPECT_EQ(answer->body.find(hidden), std::string::npos) << answer->body;
  }
  server_->Stop();
  // The log says why, without the password.
  const std::string log = server_->Log();
  EXPECT_EQ(log.find("secret-word"), std::string::npos) << log;
  // The failed readiness check is logged with its status and a reason, so the operator learns what
  // the client is not told.
  EXPECT_NE(log.find("/readyz 503"), std::string::npos) << log;
  EXPECT_NE(log.find("reason=\""), std::string::npos) << log;
}

// Runs each test above once per engine; where the engines differ, the tests ask db_->IsPostgres().
INSTANTIATE_TEST_SUITE_P(Engines, ServeTest,
                         ::testing::Values(test::Engine::kSqliteNative,
                                           test::Engine::kPostgresNative),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

}  // namespace
}  // namespace fa
