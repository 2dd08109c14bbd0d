/*
 * Checks that the loader turns the component's Chinese texts into English or Traditional Chinese,
 * and that the .po sources and the key list here agree. LoaderFor sets a base name and a language,
 * and LoadString then does the lookup. Two outcomes are kept apart throughout: a text missing from
 * a catalogue comes back unchanged, while a missing catalogue raises a ComError. The later tests
 * change the language, unload and use several threads, since a loader holds state between calls.
 */
#include "components/ResourceLoader.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "values/ComError.h"

// The .po sources that the build compiles; next to this file's folder unless
// the build says otherwise.
#ifndef FASTATUS_PO_DIR
#define FASTATUS_PO_DIR ""
#endif

namespace fa {
namespace {

// The keys the component looks up, exactly as it spells them.
const std::vector<std::string> kKeys = {
    "的使用状态没有找到！",
    "编码为",
    "的使用状态没有找到!",
    "的使用状态已经存在！",
    "的上级使用状态没有找到！",
    "新建使用状态:",
    "ID=0，ID错误",
    "的使用状态已经存在!",
    "系统不允许修改使用状态编码！",
    "修改使用状态:",
    "删除了使用状态:",
    "卡片基本信息表",
    "卡片状况表",
    "此使用状态类别在",
    "中被使用",
    "%1的父类没有发现！",
    "%1位于该使用状态的下级，不能作为它的新编码！",
    "的使用状态下还有下级使用状态，不能删除！",
    "修改使用状态时必须提供编码(FNumber)！",
    "用户没有此操作的权限：",
    "用户不存在或没有任何权限：",
    "查看使用状态",
    "新增使用状态",
    "修改使用状态",
    "删除使用状态",
    "排序只能是使用状态表的列名，可加 ASC 或 DESC：",
    "修复了使用状态树，修改的使用状态数:",
    "缺少访问令牌或令牌无效",
    "请求正文不是有效的JSON对象",
    "未知字段：",
    "字段类型错误：",
    "缺少字段：",
    "参数无效：",
    "请求正文过大",
    "没有这个地址：",
    "请求无效",
    "数据库无法连接",
    "编码格式不正确：",
    "。编码由以“.”分隔的一段或多段组成，每段不能为空，首尾不能有空白，也不能含有控制字符！",
    "事务已因先前的错误而中止：",
    "事务已因先前的错误而中止！",
    "请求头过大",
    "不支持此方法：",
    "未知参数：",
    "字段值无效：",
    "只读字段不能修改：",
    "使用状态历史中还没有记录，无法显示过去的使用状态树",
    "使用状态历史从此时开始，不能显示更早的使用状态树：",
};

// The mixed case is deliberate input: language ids must work in either case.
const std::vector<std::string> kLanguageIds = {"EN", "cht"};

ResourceLoader LoaderFor(const std::string& language_id, const std::string& base_name = "qix") {
  ResourceLoader loader;
  loader.SetResFileBaseName(base_name);
  loader.SetLanguageID(language_id);
  return loader;
}

std::filesystem::path PoDir() {
  const std::filesystem::path configured(FASTATUS_PO_DIR);
  if (!configured.empty()) return configured;
  // Two steps up from this source file, out of its folder, and then into locale.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "locale";
}

// The single-line msgids of a .po source, header excluded; our catalogues
// use no escapes or continued lines.
std::set<std::string> MsgIdsOf(const std::filesystem::path& po_file) {
  std::ifstream in(po_file);
  EXPECT_TRUE(in) << po_file;
  const std::string prefix = "msgid \"";
  std::set<std::string> ids;
  for (std::string line; std::getline(in, line);) {
    // The prefix is 7 characters long, so a line of 8 or fewer holds no text between its quotes
    // and is skipped.
    if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + 1) continue;
    // Drops the prefix and the closing quote: a line of 10 characters gives 10 - 7 - 1 = 2
    // characters of text.
    ids.insert(line.substr(prefix.size(), line.size() - prefix.size() - 1));
  }
  return ids;
}

void ExpectNoCatalogueError(ResourceLoader& loader, const std::string& what) {
  try {
    // The error is expected here and not from the setters, which callers run outside this try
    // block.
    loader.LoadString("编码为");
    ADD_FAILURE() << what << ": no error raised";
  } catch (const ComError& error) {
    // The literal is unsigned and Number() is compared as a signed 32-bit value, hence the cast;
    // this is the COM code E_FAIL.
    EXPECT_EQ(error.Number(), static_cast<std::int32_t>(0x80004005)) << what;
    EXPECT_EQ(error.Source(), "LumoRESLOADER.Loader") << what;
    EXPECT_FALSE(error.Description().empty()) << what;
  }
}

TEST(ResourceLoader, TranslatesIntoEachLanguage) {
  struct Case {
    std::string language_id;
    std::string key;
    std::string translation;
  };
  const std::vector<Case> cases = {
      {"EN", "的使用状态没有找到！", " usage status not found!"},
      {"en", "编码为", "The usage status numbered "},
      {"En", "%1的父类没有发现！", "The parent of %1 was not found!"},
      {"EN", "ID=0，ID错误", "ID=0, wrong ID"},
      {"CHT", "的使用状态没有找到！", "的使用狀態沒有找到！"},
      {"cht", "的使用状态没有找到!", "的使用狀態沒有找到!"},
      {"Cht", "%1的父类没有发现！", "%1的父類沒有發現！"},
      {"CHT", "删除使用状态", "刪除使用狀態"},
  };
  for (const Case& c : cases) {
    ResourceLoader loader = LoaderFor(c.language_id);
    EXPECT_EQ(loader.LoadString(c.key), c.translation) << c.language_id << " " << c.key;
  }
}

TEST(ResourceLoader, CataloguesHoldExactlyTheKeys) {
  const std::set<std::string> keys(kKeys.begin(), kKeys.end());
  // A key listed twice would shrink the set, so equal sizes prove that the list has no duplicates.
  ASSERT_EQ(keys.size(), kKeys.size());
  for (const char* po : {"en.po", "zh_TW.po"}) {
    // Set equality works both ways: a key without an entry fails, and so does an entry whose key
    // is no longer listed.
    EXPECT_EQ(MsgIdsOf(PoDir() / po), keys) << po;
  }
}

TEST(ResourceLoader, TranslatesEveryKey) {
  for (const std::string& language_id : kLanguageIds) {
    ResourceLoader loader = LoaderFor(language_id);
    for (const std::string& key : kKeys) {
      const std::string translation = loader.LoadString(key);
      EXPECT_FALSE(translation.empty()) << language_id << " " << key;
      // A missing key comes back unchanged, so equality here means it was not translated. A new
      // translation must therefore differ from its key in both languages.
      EXPECT_NE(translation, key) << language_id << " " << key;
      if (key.find("%1") != std::string::npos) {
        // The placeholder must survive translation, or the value meant for it would have no place
        // in the message.
        EXPECT_NE(translation.find("%1"), std::string::npos) << language_id << " " << key;
      }
    }
  }
}

TEST(ResourceLoader, ReturnsUnknownTextUnchanged) {
  for (const std::string& language_id : kLanguageIds) {
    ResourceLoader loader = LoaderFor(language_id);
    // The second text is a real key with one more character, which must not match the shorter key.
    for (const std::string text : {"没有这个键", "编码为'", "no such key", ""}) {
      EXPECT_EQ(loader.LoadString(text), text) << language_id << " " << text;
    }
  }
}

TEST(ResourceLoader, RaisesWithoutCatalogue) {
  // CHS has no catalogue of its own: the keys are already Simplified Chinese.
  ResourceLoader unknown_language = LoaderFor("CHS");
  ExpectNoCatalogueError(unknown_language, "unknown language");

  ResourceLoader unknown_base_name = LoaderFor("EN", "nosuch");
  ExpectNoCatalogueError(unknown_base_name, "unknown base name");

  ResourceLoader empty_base_name = LoaderFor("EN", "");
  ExpectNoCatalogueError(empty_base_name, "empty base name");

  ResourceLoader no_language;
  no_language.SetResFileBaseName("qix");
  ExpectNoCatalogueError(no_language, "language not set");
}

TEST(ResourceLoader, FollowsLanguageChanges) {
  ResourceLoader loader = LoaderFor("EN");
  EXPECT_EQ(loader.LoadString("卡片状况表"), "asset card condition table");
  loader.SetLanguageID("CHT");
  EXPECT_EQ(loader.LoadString("卡片状况表"), "卡片狀況表");
  // The failed load must leave the loader usable, as the switch back to en then shows.
  loader.SetLanguageID("XX");
  ExpectNoCatalogueError(loader, "after change to XX");
  loader.SetLanguageID("en");
  EXPECT_EQ(loader.LoadString("卡片状况表"), "asset card condition table");
}

TEST(ResourceLoader, LoadsAgainAfterUnload) {
  ResourceLoader loader = LoaderFor("CHT");
  EXPECT_EQ(loader.LoadString("卡片基本信息表"), "卡片基本資訊表");
  loader.Unload();
  EXPECT_EQ(loader.LoadString("卡片基本信息表"), "卡片基本資訊表");
  loader.Unload();
  // A second Unload in a row must do no harm, and the next lookup loads the catalogue again.
  loader.Unload();
  EXPECT_EQ(loader.LoadString("中被使用"), "中被引用");
}

// Each thread owns its loader; the loads themselves run side by side.
TEST(ResourceLoader, LoadersWorkOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  // Sized before the threads start, so the outer vector never moves and each thread appends only
  // to its own element, without a lock.
  std::vector<std::vector<std::string>> results(kThreads);
  {
    // The threads are joined when this block ends, so the results are complete before they are
    // read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index is captured by value, because the loop goes on changing t while the thread runs.
      threads.emplace_back([&results, t] {
        ResourceLoader loader;
        loader.SetResFileBaseName("qix");
        for (int round = 0; round < kRounds; ++round) {
          // Neighbouring threads ask for different languages in the same round: in round 0, thread
          // 0 takes EN and thread 1 CHT, and in round 1 they swap.
          loader.SetLanguageID((t + round) % 2 == 0 ? "EN" : "CHT");
          results[t].push_back(loader.LoadString("查看使用状态"));
          // Makes the next round load afresh, so that loads keep overlapping.
          loader.Unload();
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), static_cast<std::size_t>(kRounds)) << "thread " << t;
    for (int round = 0; round < kRounds; ++round) {
      // Uses the same parity rule as the threads, so a result from another thread's language shows
      // up as a mismatch.
      const std::string expected = (t + round) % 2 == 0 ? "Read usage statuses" : "查看使用狀態";
      EXPECT_EQ(results[t][round], expected) << "thread " << t << " round " << round;
    }
  }
}

}  // namespace
}  // namespace fa
