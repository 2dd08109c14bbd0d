// The fastatus program as a script runs it: exit statuses and output forms.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <thread>

#include "TestDatabases.h"
#include "admin/TokenStore.h"
#include "components/DefaultComponents.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"
#include "values/UtcTimestamp.h"

namespace fa {
namespace {

// The status starts at -1, which no exit status can be, since those run from 0 to 255.
struct Result {
  int status = -1;
  std::string out;
};

// Runs fastatus with `args` (already quoted for the shell); standard error
// is joined to the output.
Result RunFastatus(const std::string& args) {
  // The redirection comes after the arguments so that it applies to the program, and error
  // messages reach the same text as normal output.
  const std::string command = std::string(FASTATUS_BINARY) + " " + args + " 2>&1";
  Result result;
  // The deleter closes the pipe if reading throws. On the normal path release() gives it up first,
  // so pclose runs once and its result can be used.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  // Reads until the program closes its output, before pclose waits for it; a program with a full
  // pipe would otherwise never finish.
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    result.out.append(buffer.data(), read);
  }
  result.status = WEXITSTATUS(pclose(pipe.release()));
  return result;
}

// Counts overlapping matches too, because each search resumes one character after the last hit:
// "aa" occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The cast is needed because tolower is undefined for negative values, which the bytes of Chinese
// names are where char is signed. In the C locale those bytes pass unchanged.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class CliTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<test::TestDatabase>(GetParam());
  }
  // The single quotes keep the shell from ending the command at the semicolons inside the
  // descriptor.
  std::string Dsn() const { return "--dsn '" + db_->Descriptor() + "'"; }
  std::unique_ptr<test::TestDatabase> db_;
};

// The database starts without tables. The second init must succeed on what the first one made and
// must not register the data type again, which the count at the end checks.
TEST_P(CliTest, InitTwiceThenListsJson) {
  EXPECT_EQ(RunFastatus(Dsn() + " init").status, 0);
  const Result again = RunFastatus(Dsn() + " init");
  EXPECT_EQ(again.status, 0) << again.out;
  db_->Exec("INSERT INTO t_FAStatus (FNumber, FName) VALUES ('01', '在用')");
  const Result list = RunFastatus(Dsn() + " --json list");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("\"在用\""), std::string::npos) << list.out;
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_DataTypeInfo WHERE FDataType = 200"), "1");
}

TEST_P(CliTest, RaisedErrorExitsOneWithNumberAsSignedInteger) {
  const Result result = RunFastatus(Dsn() + " --json list");  // no tables yet
  EXPECT_EQ(result.status, 1) << result.out;
  // Just the minus sign is matched, as engines may report different codes. An HRESULT such as
  // 0x80004005 has its top bit set and reads as -2147467259 when taken as a signed 32-bit number.
  EXPECT_NE(result.out.find("\"number\":-"), std::string::npos) << result.out;
}

TEST_P(CliTest, ReadsTheSampleTreeInEveryForm) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  const Result tree = RunFastatus(Dsn() + " list --tree");
  EXPECT_EQ(tree.status, 0);
  // Three consecutive lines in one search check the order as well as the indent: children follow
  // their parent directly, two blanks deeper per level.
  EXPECT_NE(tree.out.find("01  在用\n  01.01  经营用\n    01.01.01  生产经营用\n"),
            std::string::npos)
      << tree.out;

  // The sort is descending, so 05.02 has to stand before 05.01.
  const Result table = RunFastatus(Dsn() + " list --parent 8 --sort 'FNumber DESC'");
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("05.02"), std::string::npos) << table.out;
  EXPECT_LT(table.out.find("05.02"), table.out.find("05.01")) << table.out;

  const Result json = RunFastatus(Dsn() + " --json list --options 2 --cursor 2");
  EXPECT_EQ(json.status, 0);
  // Keys are the column names as the database spells them (PostgreSQL folds
  // them to lower case).
  EXPECT_NE(Lower(json.out).find("\"flevel\":1,"), std::string::npos)
      << "numbers as numbers: " << json.out;

  const Result shown = RunFastatus(Dsn() + " --json show --number 05.01");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(Lower(shown.out).find("\"fname\":\"季节性停用\""), std::string::npos) << shown.out;
  EXPECT_EQ(RunFastatus(Dsn() + " show 1").status, 0);
}

TEST_P(CliTest, NotFoundExitsOneWithTheTranslatedMessage) {
  ASSERT_EQ(RunFastatus(Dsn() + " init").status, 0);
  // The language inside the descriptor selects the language of the message: EN here, while the
  // lookup by number below uses the default and gets Chinese.
  const Result missing = RunFastatus("--dsn '" + db_->Descriptor("EN") + "' --json show 77");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "{\"number\":5,\"source\":\"OrvFa.StatusInfo.GetDetail\",\"description\":\"ID=77 "
            "usage status not found!\"}\n");
  const Result by_number = RunFastatus(Dsn() + " show --number 09");
  EXPECT_EQ(by_number.status, 1);
  EXPECT_NE(by_number.out.find("编码为'09'的使用状态没有找到!"), std::string::npos)
      << by_number.out;
}

TEST_P(CliTest, WritesThroughCreateUpdateAndDelete) {
  ASSERT_EQ(RunFastatus(Dsn() + " init").status, 0);
  const Result top = RunFastatus(Dsn() + " --json create 01 在用");
  ASSERT_EQ(top.status, 0) << top.out;
  // rfind with position 0 can match at the start alone, so this is a test for a prefix. The same
  // form is used for the other outputs that are checked from their beginning.
  EXPECT_EQ(top.out.rfind("{\"id\":", 0), 0u) << top.out;
  const Result child = RunFastatus(Dsn() + " create 01.01 'it''s' --depr 0");
  ASSERT_EQ(child.status, 0) << child.out;
  // Without --json the first line of the output is the new id, which the later commands take as
  // their argument.
  const std::string child_id = child.out.substr(0, child.out.find('\n'));
  EXPECT_EQ(RunFastatus(Dsn() + " create 03.01 x").status, 1) << "no parent 03";

  EXPECT_EQ(RunFastatus(Dsn() + " update " + child_id + " --name renamed").status, 0);
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID = " + child_id), "01.01")
      << "the current code was kept";
  // The target parent must exist before the move: 02.05 is refused without an 02, just as 03.01
  // was refused above.
  EXPECT_EQ(RunFastatus(Dsn() + " create 02 idle").status, 0);
  const Result moved = RunFastatus(Dsn() + " update " + child_id + " --number 02.05");
  EXPECT_EQ(moved.status, 0) << moved.out;
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FNumber = '02.05'"), "renamed");

  const Result refused = RunFastatus(Dsn() + " --json delete 999");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("ID=999的使用状态没有找到!"), std::string::npos) << refused.out;
  EXPECT_EQ(RunFastatus(Dsn() + " delete " + child_id).status, 0);
  // Three statuses were created, and the one that moved from 01.01 to 02.05 has been deleted, so
  // 01 and 02 remain.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus"), "2");
  // Missing arguments exit with 2, which sets a wrong command line apart from a change that was
  // refused, which exits with 1.
  EXPECT_EQ(RunFastatus(Dsn() + " create").status, 2);
}

// A rename keeps the code as stored when it is made: one that waited while
// another writer moved the status leaves the status where the move put it.
TEST_P(CliTest, RenameThatWaitedForAMoveLeavesTheStatusMoved) {
  ASSERT_EQ(RunFastatus(Dsn() + " init").status, 0);
  ASSERT_EQ(RunFastatus(Dsn() + " create 01 a").status, 0);
  ASSERT_EQ(RunFastatus(Dsn() + " create 02 b").status, 0);
  const Result child = RunFastatus(Dsn() + " create 01.01 c");
  ASSERT_EQ(child.status, 0) << child.out;
  const std::string child_id = child.out.substr(0, child.out.find('\n'));
  // StatusUpdate is called in this process and not through the program, so the components have to
  // be registered here as well.
  DefaultComponents::Register();
  // Declared outside the block on purpose. The future of std::async waits in its destructor, so
  // inside the block it would be destroyed before the scope and wait for a rename that is itself
  // waiting for the move.
  std::future<Result> rename;
  {
    // Keeps the move uncommitted while the rename starts in another process.
    TransactionScope move;
    PropertyDictionary prop;
    prop.SetValue("FNumber", Variant(std::string("02.01")));
    StatusUpdate().Update(db_->Descriptor(), std::stoi(child_id), prop);
    // The launch policy forces a thread at once; a deferred task would start at get(), when the
    // move is already over.
    rename = std::async(std::launch::async, [&] {
      return RunFastatus(Dsn() + " update " + child_id + " --name renamed");
    });
    // Long enough for the rename to have read whatever it reads first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    move.Complete();
  }
  // Collected after the scope has ended, since waiting inside it would hold back the commit that
  // the rename needs.
  const Result renamed = rename.get();
  EXPECT_EQ(renamed.status, 0) << renamed.out;
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID = " + child_id), "02.01");
  EXPECT_EQ(db_->Scalar("SELECT FName FROM t_FAStatus WHERE FID = " + child_id), "renamed");
}

TEST_P(CliTest, CheckExitsOneWithFindings) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  const Result sound = RunFastatus(Dsn() + " check");
  EXPECT_EQ(sound.status, 0) << sound.out;
  EXPECT_NE(sound.out.find("sound"), std::string::npos) << sound.out;
  // Plain SQL bypasses the rules that the program applies to levels. The code '01' has one part,
  // so the finding reports 9 as stored and 1 as expected.
  db_->Exec("UPDATE t_FAStatus SET FLevel = 9 WHERE FNumber = '01'");
  const Result broken = RunFastatus(Dsn() + " --json check");
  EXPECT_EQ(broken.status, 1) << broken.out;
  EXPECT_NE(broken.out.find("{\"findings\":[{\"FID\":"), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("\"FNumber\":\"01\",\"rule\":\"level\",\"stored\":9,\"expected\":1"),
            std::string::npos)
      << broken.out;
  EXPECT_EQ(RunFastatus(Dsn() + " check --no-such-option").status, 2);
}

TEST_P(CliTest, RepairMendsAndExitsOneOnlyForWhatNeedsAPerson) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  db_->Exec("UPDATE t_FAStatus SET FLevel = 9 WHERE FNumber = '01'");
  // A dry run reports the mend as before and after and exits with 0, because nothing would be left
  // for a person to do. The stored level is still 9 afterwards.
  const Result dry = RunFastatus(Dsn() + " --json repair --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.out;
  EXPECT_NE(dry.out.find("\"before\":{\"FLevel\":9},\"after\":{\"FLevel\":1}"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("\"findings\":[]"), std::string::npos) << dry.out;
  EXPECT_EQ(db_->Scalar("SELECT FLevel FROM t_FAStatus WHERE FNumber = '01'"), "9");

  const Result mended = RunFastatus(Dsn() + " repair");
  EXPECT_EQ(mended.status, 0) << mended.out;
  EXPECT_NE(mended.out.find("FLevel"), std::string::npos) << mended.out;
  EXPECT_EQ(db_->Scalar("SELECT FLevel FROM t_FAStatus WHERE FNumber = '01'"), "1");

  // The code 77.01 requires a status 77 that does not exist. Repair does not invent one, so the
  // finding stays and the exit status is 1.
  db_->Exec(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FShortNumber) "
      "VALUES ('77.01', 'orphan', 2, 0, 1, '01')");
  const Result orphan = RunFastatus(Dsn() + " repair");
  EXPECT_EQ(orphan.status, 1) << orphan.out;
  EXPECT_NE(orphan.out.find("parent-missing"), std::string::npos) << orphan.out;
}

TEST_P(CliTest, DryRunReportsTheChangeAndWritesNothing) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  const std::string id = db_->Scalar("SELECT FID FROM t_FAStatus WHERE FNumber = '05.02'");
  // Taken before the preview, so that a log entry written by the dry run would show as a higher
  // count.
  const std::string logs = db_->Scalar("SELECT COUNT(*) FROM t_OperationLog");
  const Result preview = RunFastatus(Dsn() + " --json update " + id + " --number 04.02 --dry-run");
  EXPECT_EQ(preview.status, 0) << preview.out;
  EXPECT_NE(preview.out.find("\"before\":{\"FNumber\":\"05.02\""), std::string::npos)
      << preview.out;
  EXPECT_NE(preview.out.find("\"after\":{\"FNumber\":\"04.02\""), std::string::npos) << preview.out;
  EXPECT_EQ(db_->Scalar("SELECT FNumber FROM t_FAStatus WHERE FID = " + id), "05.02");
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), logs);
  // The same id and target work a second time because the first preview left the status at 05.02.
  const Result table = RunFastatus(Dsn() + " update " + id + " --number 04.02 --dry-run");
  EXPECT_NE(table.out.find("05.02"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("04.02"), std::string::npos) << table.out;
  // A refusal is the real call's, exit status included.
  EXPECT_EQ(RunFastatus(Dsn() + " update " + id + " --number 01 --dry-run").status, 1);
}

TEST_P(CliTest, ExportWritesCsvOrJsonAndImportReadsItBack) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  const Result csv = RunFastatus(Dsn() + " export");
  EXPECT_EQ(csv.status, 0) << csv.out;
  // The file opens with the UTF-8 byte order mark and ends its lines with CR LF. The code is
  // written as the formula ="01", with its quotes doubled for CSV, so that a spreadsheet keeps the
  // leading zero.
  EXPECT_EQ(csv.out.rfind("\xEF\xBB\xBF"
                          "FNumber,FName,FWhetherDepr,FLevel,FDetail,ParentNumber\r\n"
                          "\"=\"\"01\"\"\",\"在用\",1,1,0,\r\n",
                          0),
            0u)
      << csv.out;
  // A unique name keeps tests that run side by side apart. The extension matters as well, because
  // import takes the format from it, and a name without one is a usage error below.
  const std::string file =
      (std::filesystem::temp_directory_path() / test::UniqueName("fastatus_cli_")).string() +
      ".json";
  const Result written = RunFastatus(Dsn() + " --json export --output '" + file + "'");
  EXPECT_EQ(written.status, 0) << written.out;
  EXPECT_EQ(written.out, "{\"exported\":10,\"output\":\"" + file + "\"}\n");

  // A second database on the same engine receives the import, so its rows can come from nowhere
  // but the file.
  test::TestDatabase copy(GetParam());
  const std::string copy_dsn = "--dsn '" + copy.Descriptor() + "'";
  ASSERT_EQ(RunFastatus(copy_dsn + " init").status, 0);
  const Result preview = RunFastatus(copy_dsn + " import '" + file + "' --dry-run");
  EXPECT_EQ(preview.status, 0) << preview.out;
  EXPECT_NE(preview.out.find("create  05.02\n"), std::string::npos) << preview.out;
  EXPECT_NE(preview.out.find("would create 10, skip 0, rename 0"), std::string::npos)
      << preview.out;
  // Creating all 10 here also proves that the dry run before it wrote nothing, as existing codes
  // would be skipped.
  const Result imported = RunFastatus(copy_dsn + " import '" + file + "'");
  EXPECT_EQ(imported.status, 0) << imported.out;
  EXPECT_EQ(imported.out, "Created 10, skipped 0, renamed 0.\n");
  // Equal exports show that the round trip kept everything the columns carry. The FID is not among
  // them, so the two databases may number their rows differently.
  EXPECT_EQ(RunFastatus(copy_dsn + " export").out, csv.out);
  // Every code exists and the names already agree, so even with --update-names the statuses count
  // as skipped.
  const Result again = RunFastatus(copy_dsn + " --json import '" + file + "' --update-names");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out.rfind("{\"dry_run\":false,\"created\":[],\"skipped\":[\"01\",", 0), 0u)
      << again.out;

  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program reads it. The entry stands on the second line, which is the line the message must
  // name.
  std::ofstream(file) << "[\n{\"FNumber\":\"09.01\"}]";
  const Result refused = RunFastatus(copy_dsn + " import '" + file + "'");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find(file + ":2: the parent code '09'"), std::string::npos) << refused.out;
  EXPECT_EQ(RunFastatus(copy_dsn + " import no-extension").status, 2);
  EXPECT_EQ(RunFastatus(copy_dsn + " import x.csv --format xml").status, 2);
  std::filesystem::remove(file);
}

TEST_P(CliTest, TokenAddPrintsTheTokenOnceAndNothingElseEver) {
  ASSERT_EQ(RunFastatus(Dsn() + " init").status, 0);
  const Result added = RunFastatus(Dsn() + " token add --user 7 --note 'build box'");
  ASSERT_EQ(added.status, 0) << added.out;
  const std::string token = added.out.substr(0, added.out.find('\n'));
  ASSERT_TRUE(std::regex_match(token, std::regex("fa_[0-9]+_[0-9a-f]{64}"))) << added.out;
  // The secret is what follows the last underscore; the number between the two underscores is not
  // part of it.
  const std::string secret = token.substr(token.rfind('_') + 1);
  EXPECT_EQ(Occurrences(added.out, secret), 1u) << added.out;
  const TokenStore store(db_->Descriptor());
  EXPECT_EQ(store.Authenticate(token), 7);

  const Result json = RunFastatus(Dsn() + " --json token add --user 8");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      json.out, parts, std::regex(R"re(\{"id":([0-9]+),"token":"(fa_[0-9]+_[0-9a-f]{64})"\}\n)re")))
      << json.out;
  EXPECT_EQ(json.status, 0);
  // The second group of the pattern is the whole token and the first its id, which the revocation
  // below uses.
  EXPECT_EQ(store.Authenticate(parts[2].str()), 8);

  // The stored hash must stay out of the listings just as the secret does, so it is fetched here
  // to be searched for.
  const std::string hash = db_->Scalar("SELECT FTokenHash FROM t_ApiToken WHERE FUserID = 7");
  const Result table = RunFastatus(Dsn() + " token list");
  const Result listed = RunFastatus(Dsn() + " --json token list");
  for (const Result* list : {&table, &listed}) {
    EXPECT_EQ(list->status, 0) << list->out;
    EXPECT_EQ(list->out.find(secret), std::string::npos) << list->out;
    EXPECT_EQ(list->out.find(hash), std::string::npos) << list->out;
    EXPECT_EQ(list->out.find("fa_"), std::string::npos) << list->out;
  }
  EXPECT_NE(table.out.find("build box"), std::string::npos) << table.out;
  // The pattern fixes the order of the fields and of the tokens, user 7 before user 8. The 19
  // characters of "created" are a date, a blank and a time to the second.
  EXPECT_TRUE(std::regex_match(
      listed.out,
      std::regex(R"re(\[\{"id":[0-9]+,"user_id":7,"note":"build box","created":"[0-9: -]{19}",)re"
                 R"re("revoked":false\},\{"id":[0-9]+,"user_id":8,"note":"",.*\}\]\n)re")))
      << listed.out;

  const std::string id = parts[1].str();
  const Result revoked = RunFastatus(Dsn() + " token revoke " + id);
  EXPECT_EQ(revoked.status, 0) << revoked.out;
  // The token no longer identifies a user, but its row stays: the list shows it as revoked, and
  // the count at the end is still 2.
  EXPECT_EQ(store.Authenticate(parts[2].str()), std::nullopt);
  EXPECT_NE(RunFastatus(Dsn() + " --json token list").out.find("\"revoked\":true"),
            std::string::npos);
  const Result missing = RunFastatus(Dsn() + " token revoke 999");
  EXPECT_EQ(missing.status, 1) << missing.out;
  EXPECT_NE(missing.out.find("No token has the id 999"), std::string::npos) << missing.out;

  // These command lines are malformed and exit with 2, whereas the well-formed id 999 above exits
  // with 1 because no such token exists.
  for (const char* usage : {"token", "token add", "token add --user x", "token revoke",
                            "token revoke abc", "token list extra"}) {
    EXPECT_EQ(RunFastatus(Dsn() + " " + usage).status, 2) << usage;
  }
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_ApiToken"), "2");
}

TEST_P(CliTest, RightsEditsDecideTheUsersNextCall) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  // Lists as user 7, while the rights are edited under the default user of Dsn(). Each run is a
  // new process, so an edit has to be in the database to take effect.
  const std::string as_user = "--dsn '" + db_->Descriptor("CHS", "7") + "' list";
  const auto rights = [&](const std::string& args) {
    return RunFastatus(Dsn() + " rights " + args);
  };

  EXPECT_EQ(rights("show 7").out, "(none)\n");
  EXPECT_EQ(RunFastatus(as_user).status, 1);
  // Blanks and letter case in the list do not matter: ' Read , CREATE' is stored and shown as
  // read,create.
  const Result granted = rights("grant 7 ' Read , CREATE'");
  EXPECT_EQ(granted.status, 0) << granted.out;
  EXPECT_EQ(granted.out, "read,create\n");
  EXPECT_EQ(RunFastatus(as_user).status, 0);
  EXPECT_EQ(RunFastatus(Dsn() + " --json rights show 7").out,
            "{\"user\":7,\"rights\":[\"read\",\"create\"],\"mask\":2228224}\n");
  EXPECT_EQ(rights("revoke 7 read").out, "create\n");
  // The create right that remains does not allow listing.
  EXPECT_EQ(RunFastatus(as_user).status, 1);

  // One unknown name refuses the whole list. The read beside it is not granted either, which the
  // last check of this test confirms.
  const Result unknown = rights("grant 7 read,write");
  EXPECT_EQ(unknown.status, 2) << unknown.out;
  EXPECT_NE(unknown.out.find("\"write\""), std::string::npos) << unknown.out;
  EXPECT_NE(unknown.out.find("read, create, modify, delete"), std::string::npos) << unknown.out;
  for (const char* usage : {"", "show", "show x", "grant 7", "grant 7 ''", "revoke 7 all"}) {
    EXPECT_EQ(rights(usage).status, 2) << usage;
  }
  EXPECT_EQ(rights("show 7").out, "create\n") << "the refused edits changed nothing";
}

// An auditor's questions: who changed what (the history, on the screen,
// as JSON and into a CSV file) and how the tree stood before a change.
TEST_P(CliTest, HistoryTellsTheChangesAndListShowsTheTreeAsItStood) {
  ASSERT_EQ(RunFastatus(Dsn() + " init --sample").status, 0);
  // Kept as the picture of the tree before the rename; the listing as of that time must later
  // equal it character for character.
  const Result sample = RunFastatus(Dsn() + " --json list --options 2");
  // The pauses on both sides put the noted time clearly after the sample was written and clearly
  // before the rename, even if times are stored in whole milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string before_rename = UtcTimestamp::Now().IsoText();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string id = db_->Scalar("SELECT FID FROM t_FAStatus WHERE FNumber = '03'");
  ASSERT_EQ(RunFastatus(Dsn() + " update " + id + " --name 'renamed'").status, 0);

  const Result json = RunFastatus(Dsn() + " --json history --number 03");
  EXPECT_EQ(json.status, 0) << json.out;
  EXPECT_EQ(json.out.rfind("{\"entries\":[{\"change\":1,\"at\":\"", 0), 0u) << json.out;
  // The before and after objects name just the column that changed. Machine and address are null
  // rather than left out.
  EXPECT_NE(json.out.find("\"user\":1,\"action\":\"update\",\"FID\":" + id +
                          ",\"FNumber\":\"03\",\"machine\":null,\"ip\":null,"
                          "\"before\":{\"FName\":\"不需用\"},\"after\":{\"FName\":\"renamed\"}}"),
            std::string::npos)
      << json.out;
  const Result table = RunFastatus(Dsn() + " history --limit 1");
  EXPECT_NE(table.out.find("FName '不需用' -> 'renamed'"), std::string::npos) << table.out;

  const Result as_of = RunFastatus(Dsn() + " --json list --as-of " + before_rename);
  EXPECT_EQ(as_of.status, 0) << as_of.out;
  EXPECT_EQ(as_of.out, sample.out);

  const std::string file =
      (std::filesystem::temp_directory_path() / test::UniqueName("fastatus_history_")).string() +
      ".csv";
  const Result exported = RunFastatus(Dsn() + " history --output '" + file + "'");
  EXPECT_EQ(exported.status, 0) << exported.out;
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                      "change,at,user,action,FID,FNumber,machine,ip,FNumber before,",
                      0),
            0u)
      << csv;
  // The five commas after the code enclose four empty fields: machine, ip, and FNumber before and
  // after, which the rename did not touch. The two names follow as FName before and after.
  EXPECT_NE(csv.find(",1,update," + id + ",\"=\"\"03\"\"\",,,,,\"不需用\",\"renamed\","),
            std::string::npos)
      << csv;

  // Arguments that make no sense exit with 2: a word for a time, 30 February, a parent combined
  // with a past time, an unknown extension. A valid time that lies too far back is a refusal and
  // exits with 1.
  const struct {
    const char* args;
    int status;
  } refused[] = {
      {" history --since yesterday", 2},
      {" list --as-of 2026-02-30", 2},
      {" list --as-of 2000-01-01T00:00:00Z", 1},
      {" list --as-of 2026-01-01 --parent 1", 2},
      {" history --output x.txt", 2},
  };
  for (const auto& c : refused) {
    const Result result = RunFastatus(Dsn() + " --json" + c.args);
    EXPECT_EQ(result.status, c.status) << c.args << ": " << result.out;
  }
  // Run again without --json, to check the message as a person sees it.
  const Result early = RunFastatus(Dsn() + " list --as-of 2000-01-01T00:00:00Z");
  EXPECT_NE(early.out.find("不能显示更早的使用状态树"), std::string::npos) << early.out;
}

FASTATUS_INSTANTIATE_FOR_ENGINES(CliTest);

// These runs name no database, so the command line has to be judged before any connection is
// needed. An id together with --number is refused because both choose the status to show.
TEST(Cli, UsageErrorsExitTwoAndHelpZero) {
  EXPECT_EQ(RunFastatus("").status, 2);
  EXPECT_EQ(RunFastatus("no-such-command").status, 2);
  EXPECT_EQ(RunFastatus("list --no-such-option").status, 2);
  EXPECT_EQ(RunFastatus("list --cursor 5").status, 2);
  EXPECT_EQ(RunFastatus("show").status, 2);
  EXPECT_EQ(RunFastatus("show 1 --number 01").status, 2);
  EXPECT_EQ(RunFastatus("list --help").status, 0);
  // The help of a group must list its subcommands, and both groups have a revoke.
  for (const char* group : {"token", "rights"}) {
    const Result group_help = RunFastatus(std::string(group) + " --help");
    EXPECT_EQ(group_help.status, 0) << group;
    EXPECT_NE(group_help.out.find("revoke"), std::string::npos) << group_help.out;
  }
  const Result help = RunFastatus("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("init"), std::string::npos);
}

}  // namespace
}  // namespace fa
