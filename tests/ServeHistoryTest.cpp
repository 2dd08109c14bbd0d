// The status history as a client of fastatus serve reads it: the real
// program on a loopback port, a real HTTP client, changes made through the
// service itself, on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AnswerRecorder.h"
#include "ServerProcess.h"
#include "TestDatabases.h"
#include "admin/TokenStore.h"
#include "values/UtcTimestamp.h"

namespace fa {
namespace {

using Json = nlohmann::json;
using testkit::ServerProcess;

constexpr std::int32_t kAllRights = 6488064;

// One answer: its status and its body as JSON (null when it is none).
struct Answer {
  int status = 0;
  Json body;
};

// The statuses the story below makes and the history it leaves.
struct Story {
  std::int32_t parent = 0;  // "01", then "02"
  std::int32_t child = 0;   // "01.01", renamed, carried to "02.01", deleted
  // The table as GET /api/statuses answered it after each step, with the
  // time of that step's last entry.
  std::vector<std::pair<std::string, Json>> tables;
};

class ServeHistoryTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = TokenStore(db_->Descriptor()).Add(1, "history").token;
    server_ = std::make_unique<ServerProcess>(FASTATUS_BINARY, db_->Descriptor(),
                                              std::vector<std::string>{});
    ASSERT_GT(server_->Port(), 0) << server_->Log();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    test::RecordAnswers(*client_);
  }

  // The token of a new user with the rights given (none: no row of rights).
  std::string UserToken(std::int32_t user, std::optional<std::int32_t> rights) {
    if (rights) {
      db_->Exec("INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) VALUES (" +
                std::to_string(user) + ", 30, 1, " + std::to_string(*rights) + ")");
    }
    return TokenStore(db_->Descriptor()).Add(user, "user " + std::to_string(user)).token;
  }

  Answer Call(const std::string& method, const std::string& target, const Json& body = nullptr,
              const std::string& token = {}, const std::string& language = {}) {
    httplib::Request request;
    request.method = method;
    request.path = target;
    request.headers.emplace("Authorization", "Bearer " + (token.empty() ? token_ : token));
    if (!language.empty()) request.headers.emplace("Accept-Language", language);
    if (!body.is_null()) {
      request.body = body.dump();
      request.headers.emplace("Content-Type", "application/json");
    }
    const auto result = client_->send(request);
    EXPECT_TRUE(result) << method << " " << target;
    if (!result) return {};
    return {result->status, Json::parse(result->body, nullptr, false)};
  }
  Json Get(const std::string& target) {
    const Answer answer = Call("GET", target);
    EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
    return answer.body;
  }
  // Every entry the history holds, newest first, in one page.
  Json AllEntries() { return Get("/api/history?limit=1000").at("entries"); }

  // The history's clock is the machine's: the next change is recorded
  // later than `at` once the clock has passed it.
  static void WaitForTheClockToPass(const std::string& at) {
    const auto moment = UtcTimestamp::Parse(at);
    ASSERT_TRUE(moment) << at;
    while (!(*moment < UtcTimestamp::Now())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Creates a parent and a child, renames the child, changes the parent's
  // code (which carries the child) and deletes the child, each through the
  // service and each at a later millisecond than the one before.
  Story RunStory() {
    Story story;
    const auto step = [&](const std::string& method, const std::string& target, const Json& body,
                          int status) {
      const Answer answer = Call(method, target, body);
      EXPECT_EQ(answer.status, status) << method << " " << target << ": " << answer.body;
      const std::string at = AllEntries().at(0).at("at");
      story.tables.emplace_back(at, Get("/api/statuses"));
      WaitForTheClockToPass(at);
      return answer.body;
    };
    const Json created = step("POST", "/api/statuses",
                              {{"FNumber", "01"}, {"FName", "在用"}, {"FWhetherDepr", 1}}, 201);
    story.parent = created.value("id", 0);
    const Json child = step("POST", "/api/statuses",
                            {{"FNumber", "01.01"}, {"FName", "租出"}, {"FWhetherDepr", 0}}, 201);
    story.child = child.value("id", 0);
    const std::string child_path = "/api/statuses/" + std::to_string(story.child);
    step("PATCH", child_path, {{"FName", "闲置"}}, 200);
    step("PATCH", "/api/statuses/" + std::to_string(story.parent), {{"FNumber", "02"}}, 200);
    step("DELETE", child_path, nullptr, 204);
    return story;
  }

  std::string token_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

// An entry as the test expects it: what it did to which status, and the
// columns before and after.
struct ExpectedEntry {
  std::int32_t status_id;
  std::string action;
  Json before;
  Json after;
};

// The entries of one call as a set, whatever order the call wrote them in,
// with what the call did to each row as one change of its columns: a code
// change writes a row's code and its last segment in steps of their own.
std::set<std::string> Described(const Json& newest_first) {
  std::map<std::string, std::pair<Json, Json>> rows;  // by action and FID
  for (auto entry = newest_first.rbegin(); entry != newest_first.rend(); ++entry) {
    auto& [before, after] =
        rows[entry->at("action").get<std::string>() + " " + entry->at("FID").dump()];
    if (before.is_null()) before = after = Json::object();
    for (const auto& [column, value] : entry->at("before").items()) {
      if (!before.contains(column)) before[column] = value;
    }
    after.update(entry->at("after"));
  }
  std::set<std::string> described;
  for (const auto& [row, change] : rows) {
    described.insert(row + " " + change.first.dump() + " -> " + change.second.dump());
  }
  return described;
}

std::set<std::string> Described(const std::vector<ExpectedEntry>& entries) {
  Json list = Json::array();
  for (const ExpectedEntry& entry : entries) {
    list.push_back({{"action", entry.action},
                    {"FID", entry.status_id},
                    {"before", entry.before},
                    {"after", entry.after}});
  }
  return Described(list);
}

// The entries grouped by their change, oldest change first.
std::vector<Json> ByChange(const Json& newest_first) {
  std::map<std::int64_t, Json> changes;
  for (const Json& entry : newest_first) {
    Json& group = changes[entry.at("change").get<std::int64_t>()];
    if (group.is_null()) group = Json::array();
    group.push_back(entry);
  }
  std::vector<Json> groups;
  for (auto& [change, entries] : changes) groups.push_back(std::move(entries));
  return groups;
}

Json Only(const Json& entries, const std::function<bool(const Json&)>& wanted) {
  Json selected = Json::array();
  for (const Json& entry : entries) {
    if (wanted(entry)) selected.push_back(entry);
  }
  return selected;
}

TEST_P(ServeHistoryTest, EachCallThroughTheServiceLeavesItsEntries) {
  const Story story = RunStory();
  const std::int32_t parent = story.parent, child = story.child;
  const Json entries = AllEntries();
  const Json whole_child = {{"FNumber", "01.01"},  {"FName", "租出"}, {"FLevel", 2},
                            {"FParentID", parent}, {"FDetail", 1},    {"FWhetherDepr", 0},
                            {"FShortNumber", "01"}};
  Json child_at_its_end = whole_child;
  child_at_its_end["FNumber"] = "02.01";
  child_at_its_end["FName"] = "闲置";
  const std::vector<std::vector<ExpectedEntry>> calls = {
      {{parent,
        "create",
        Json::object(),
        {{"FNumber", "01"},
         {"FName", "在用"},
         {"FLevel", 1},
         {"FParentID", 0},
         {"FDetail", 1},
         {"FWhetherDepr", 1},
         {"FShortNumber", "01"}}}},
      {{child, "create", Json::object(), whole_child},
       {parent, "update", {{"FDetail", 1}}, {{"FDetail", 0}}}},
      {{child, "update", {{"FName", "租出"}}, {{"FName", "闲置"}}}},
      {{parent,
        "update",
        {{"FNumber", "01"}, {"FShortNumber", "01"}},
        {{"FNumber", "02"}, {"FShortNumber", "02"}}},
       {child, "update", {{"FNumber", "01.01"}}, {{"FNumber", "02.01"}}}},
      {{child, "delete", child_at_its_end, Json::object()},
       {parent, "update", {{"FDetail", 0}}, {{"FDetail", 1}}}},
  };
  const std::vector<Json> changes = ByChange(entries);
  ASSERT_EQ(changes.size(), calls.size()) << "one change id per call: " << entries.dump(1);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(Described(changes[i]), Described(calls[i])) << "call " << i;
  }
  for (const Json& entry : entries) {
    EXPECT_EQ(entry.at("user"), 1) << entry;
    EXPECT_EQ(entry.at("ip"), "127.0.0.1") << entry;
    // The entry's code is the row's after the change, before it for a delete.
    const Json& side = entry.at("action") == "delete" ? entry.at("before") : entry.at("after");
    if (side.contains("FNumber")) {
      EXPECT_EQ(entry.at("FNumber"), side.at("FNumber")) << entry;
    }
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_GE(entries[i - 1].at("at").get<std::string>(), entries[i].at("at").get<std::string>())
        << "newest first";
  }

  // A status's own history, a deleted one's included, as the whole
  // history holds it.
  for (const std::int32_t id : {parent, child}) {
    const Json page = Get("/api/statuses/" + std::to_string(id) + "/history");
    EXPECT_EQ(page.at("entries"), Only(entries, [&](const Json& e) { return e.at("FID") == id; }))
        << id;
    EXPECT_TRUE(page.at("next").is_null());
  }
  EXPECT_EQ(Get("/api/statuses/987654/history"),
            (Json{{"entries", Json::array()}, {"next", nullptr}}))
      << "an FID that never was has no history";
}

TEST_P(ServeHistoryTest, CursorsWalkEveryEntryExactlyOnce) {
  const Story story = RunStory();
  const Json entries = AllEntries();
  const std::string parent = std::to_string(story.parent);
  const struct {
    const char* path;
    const char* filter;
    std::int32_t limit;
  } walks[] = {
      {"/api/history", "", 1},
      {"/api/history", "", 3},
      {"/api/history", "", static_cast<std::int32_t>(entries.size())},
      {"/api/history", "id=PARENT&", 2},
      {"/api/statuses/PARENT/history", "", 2},
  };
  for (const auto& walk : walks) {
    std::string path = walk.path, filter = walk.filter;
    for (std::string* text : {&path, &filter}) {
      if (const auto at = text->find("PARENT"); at != std::string::npos) {
        text->replace(at, 6, parent);
      }
    }
    const bool by_parent = path != "/api/history" || !filter.empty();
    const Json expected =
        by_parent ? Only(entries, [&](const Json& e) { return e.at("FID") == story.parent; })
                  : entries;
    Json walked = Json::array();
    Json next = nullptr;
    std::size_t pages = 0;
    do {
      std::string target = path + "?" + filter + "limit=" + std::to_string(walk.limit);
      if (!next.is_null()) target += "&cursor=" + next.get<std::string>();
      const Json page = Get(target);
      ASSERT_TRUE(page.is_object()) << target;
      EXPECT_LE(page.at("entries").size(), static_cast<std::size_t>(walk.limit)) << target;
      for (const Json& entry : page.at("entries")) walked.push_back(entry);
      next = page.at("next");
      ASSERT_LE(++pages, expected.size() + 1) << target << ": the walk does not end";
    } while (!next.is_null());
    EXPECT_EQ(walked, expected) << path << "?" << filter << " limit " << walk.limit;
    EXPECT_EQ(pages, (expected.size() + walk.limit - 1) / walk.limit)
        << "the last full page says there is no next one";
  }
}

TEST_P(ServeHistoryTest, FiltersSelectTheirEntries) {
  const Story story = RunStory();
  // Another user's change, the latest one.
  const std::string other = UserToken(2, kAllRights);
  ASSERT_EQ(Call("POST", "/api/statuses", {{"FNumber", "03"}}, other).status, 201);
  const Json entries = AllEntries();
  ASSERT_GE(entries.size(), 8u);
  const std::string middle = entries[entries.size() / 2].at("at");
  const std::string later = entries[2].at("at");
  const std::string child = std::to_string(story.child);
  const auto before_or_after = [](const Json& e, const char* code) {
    return e.at("FNumber") == code || e.at("before").value("FNumber", "") == code;
  };
  const struct {
    std::string query;
    std::function<bool(const Json&)> wanted;
  } cases[] = {
      {"since=" + middle, [&](const Json& e) { return e.at("at") >= middle; }},
      {"until=" + middle, [&](const Json& e) { return e.at("at") <= middle; }},
      {"since=" + middle + "&until=" + later,
       [&](const Json& e) { return e.at("at") >= middle && e.at("at") <= later; }},
      {"since=2000-01-01", [](const Json&) { return true; }},
      {"until=2000-01-01T00:00:00%2B08:00", [](const Json&) { return false; }},
      {"user=1", [](const Json& e) { return e.at("user") == 1; }},
      {"user=2", [](const Json& e) { return e.at("user") == 2; }},
      {"id=" + child, [&](const Json& e) { return e.at("FID") == story.child; }},
      {"id=" + child + "&since=" + middle,
       [&](const Json& e) { return e.at("FID") == story.child && e.at("at") >= middle; }},
      // A code held now: every entry of its holder, from before it held it.
      {"number=02", [&](const Json& e) { return e.at("FID") == story.parent; }},
      // Codes no status holds now: the entries that had them before or
      // after.
      {"number=01.01", [&](const Json& e) { return before_or_after(e, "01.01"); }},
      {"number=02.01", [&](const Json& e) { return before_or_after(e, "02.01"); }},
      {"number=77", [](const Json&) { return false; }},
  };
  for (const auto& c : cases) {
    const Json page = Get("/api/history?" + c.query);
    EXPECT_EQ(page.at("entries"), Only(entries, c.wanted)) << c.query;
  }
}

TEST_P(ServeHistoryTest, AsOfShowsTheTableAsItStood) {
  const Story story = RunStory();
  for (const auto& [at, table] : story.tables) {
    EXPECT_EQ(Get("/api/statuses?asOf=" + at), table) << "as of " << at;
    Json short_rows = Json::array();
    for (const Json& row : table) {
      short_rows.push_back(
          {{"FID", row.at("FID")}, {"FNumber", row.at("FNumber")}, {"FName", row.at("FName")}});
    }
    EXPECT_EQ(Get("/api/statuses?columns=short&asOf=" + at), short_rows) << "as of " << at;
  }
  EXPECT_EQ(Get("/api/statuses?asOf=2999-01-01"), Get("/api/statuses"));

  // Before the history's first entry there is nothing to show: the refusal
  // names when it begins, in the caller's language.
  const std::string first = AllEntries().back().at("at");
  for (const char* language : {"zh-CN", "en"}) {
    const Answer refused = Call("GET", "/api/statuses?asOf=2000-01-01", nullptr, {}, language);
    EXPECT_EQ(refused.status, 400) << refused.body;
    const std::string description = refused.body.value("description", "");
    EXPECT_NE(description.find(first), std::string::npos) << description;
    EXPECT_EQ(description.find("历史") == std::string::npos, std::string(language) == "en")
        << description;
  }
}

TEST_P(ServeHistoryTest, AsOfBeforeAnyChangeIsRefused) {
  EXPECT_EQ(Get("/api/history"), (Json{{"entries", Json::array()}, {"next", nullptr}}));
  EXPECT_EQ(Call("GET", "/api/statuses?asOf=2026-01-01").status, 400);
}

TEST_P(ServeHistoryTest, RefusesWhatItCannotAnswer) {
  ASSERT_EQ(Call("POST", "/api/statuses", {{"FNumber", "01"}}).status, 201);
  const std::string no_rights = UserToken(3, std::nullopt);
  const struct {
    const char* method;
    std::string target;
    int status;
  } cases[] = {
      {"GET", "/api/history?limit=0", 400},
      {"GET", "/api/history?limit=1001", 400},
      {"GET", "/api/history?limit=-1", 400},
      {"GET", "/api/history?limit=ten", 400},
      {"GET", "/api/history?cursor=0", 400},
      {"GET", "/api/history?cursor=abc", 400},
      {"GET", "/api/history?cursor=99999999999999999999", 400},
      {"GET", "/api/history?since=yesterday", 400},
      {"GET", "/api/history?until=2026-02-30", 400},
      {"GET", "/api/history?since=2026-01-01T00:00:00" + std::string(60, '0'), 400},
      {"GET", "/api/history?id=x", 400},
      {"GET", "/api/history?id=99999999999", 400},
      {"GET", "/api/history?user=1.5", 400},
      {"GET", "/api/history?number=", 400},
      {"GET", "/api/history?number=" + std::string(321, '1'), 400},
      {"GET", "/api/history?usr=1", 400},
      {"GET", "/api/history?limit=1&limit=2", 400},
      {"GET", "/api/statuses/1/history?id=3", 400},
      {"GET", "/api/statuses/1/history?number=01", 400},
      {"GET", "/api/statuses/1/history?since=never", 400},
      {"GET", "/api/statuses/99999999999/history", 400},
      {"GET", "/api/statuses?asOf=soon", 400},
      {"GET", "/api/statuses?asOf=2999-01-01&parent=1", 400},
      {"GET", "/api/statuses?asOf=2999-01-01&includeParent=0", 400},
      {"GET", "/api/statuses?asOf=2999-01-01&sort=FName", 400},
      {"GET", "/api/statuses?asOf=2999-01-01&columns=some", 400},
      {"POST", "/api/history", 405},
      {"DELETE", "/api/statuses/1/history", 405},
      {"PATCH", "/api/statuses/1/history", 405},
  };
  for (const auto& c : cases) {
    const Answer answer = Call(c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << ": " << answer.body;
    EXPECT_TRUE(answer.body.contains("description")) << c.target;
  }
  // What a bad time was, in the caller's language.
  for (const auto& [language, description] :
       {std::pair{"zh-CN", "参数无效：since (ISO 8601)"},
        std::pair{"en", "Invalid parameter: since (ISO 8601)"}}) {
    const Answer answer = Call("GET", "/api/history?since=31.12.2026", nullptr, {}, language);
    EXPECT_EQ(answer.body.value("description", ""), description) << language;
  }
  // A user without the right to read is refused here as by the list.
  const Answer list = Call("GET", "/api/statuses", nullptr, no_rights);
  ASSERT_EQ(list.status, 403) << list.body;
  for (const char* target :
       {"/api/history", "/api/statuses/1/history", "/api/statuses?asOf=2999-01-01"}) {
    const Answer refused = Call("GET", target, nullptr, no_rights);
    EXPECT_EQ(refused.status, 403) << target;
    EXPECT_EQ(refused.body.value("number", 0), list.body.value("number", 0)) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ServeHistoryTest,
                         ::testing::Values(test::Engine::kSqliteNative,
                                           test::Engine::kPostgresNative),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

}  // namespace
}  // namespace fa
