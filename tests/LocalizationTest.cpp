/*
 * Checks how LocalizeText keeps a text's outer blanks and quotes away from the resource loader and
 * puts them back round its answer, and how long one loader is kept. The loader and its language
 * are held in ModuleState, outside any test, so each fixture test starts by clearing them.
 */
#include "services/Localization.h"

#include <gtest/gtest.h>

#include "components/DefaultComponents.h"
#include "data/CParse.h"
#include "data/ModuleState.h"
#include "interfaces/IResourceLoader.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"

namespace fa {
namespace {

// A loader that brackets what it is asked for and counts its lives, so the
// quote and blank handling around it shows.
class BracketLoader : public IResourceLoader {
 public:
  // Static, because the registry's factory makes the loaders and a test never holds one to ask.
  static inline int created = 0;
  static inline int unloaded = 0;
  static inline bool fail = false;
  BracketLoader() { ++created; }
  void SetResFileBaseName(const std::string&) override {}
  void SetLanguageID(const std::string& language) override { language_ = language; }
  std::string LoadString(const std::string& text) override {
    if (fail) throw ComError(kErrFail, "loader", "broken");
    return "<" + language_ + ":" + text + ">";
  }
  void Unload() override { ++unloaded; }

 private:
  std::string language_;
};

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The release comes before the counters are zeroed, so an unload it sets off is not counted in
    // the test.
    ModuleState::ReleaseResourceLoader();
    ModuleState::LoaderLanguageID().clear();
    BracketLoader::created = BracketLoader::unloaded = 0;
    BracketLoader::fail = false;
  }
  void TearDown() override { ModuleState::ReleaseResourceLoader(); }
  ScopedRegistration loader_{progid::kResourceLoader,
                             [] { return std::make_shared<BracketLoader>(); }};
};

TEST_F(LocalizationTest, KeepsOuterBlanksAndQuotes) {
  // With CHS, in either letter case, a text comes back as it is, except that blanks alone become
  // empty. In EN a lone "'" counts as both first and last quote, so it gives the same result as
  // "''".
  const struct {
    const char* text;
    const char* language;
    const char* expected;
  } cases[] = {
      {"", "EN", ""},
      {"   ", "EN", ""},
      {"   ", "CHS", ""},
      {" 编码为' ", "chs", " 编码为' "},
      {"  编码为'  ", "EN", "  <EN:编码为>'  "},
      {"'的使用状态没有找到!", "EN", "'<EN:的使用状态没有找到!>"},
      {"''abc''", "EN", "''<EN:abc>''"},
      {"'", "EN", "'<EN:>'"},
      {"''", "EN", "'<EN:>'"},
      {"ab'cd'ef", "EN", "<EN:ab cd ef>"},
      {" \x80 ", "EN", " <EN:\x80> "},  // stray continuation bytes: no character at all
      {"x'y", "EN", "'<EN:x y>'"},      // one quote is second and second-to-last at once
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalizeText(c.text, c.language), c.expected) << "[" << c.text << "] " << c.language;
  }
}

TEST_F(LocalizationTest, FailingLoaderGivesTheBareKey) {
  BracketLoader::fail = true;
  EXPECT_EQ(LocalizeText(" '编码为' ", "EN"), "编码为");
}

TEST_F(LocalizationTest, OneLoaderPerLanguageAndParserEndDropsIt) {
  (void)LocalizeText("a", "EN");
  (void)LocalizeText("b", "EN");
  EXPECT_EQ(BracketLoader::created, 1);
  (void)LocalizeText("c", "CHT");
  EXPECT_EQ(BracketLoader::created, 2);
  EXPECT_EQ(BracketLoader::unloaded, 1);
  { CParse parser; }
  EXPECT_EQ(BracketLoader::unloaded, 2);
  // The language outlives its loader, so an equal language alone does not mean that a loader is
  // there.
  EXPECT_EQ(ModuleState::LoaderLanguageID(), "CHT");
  (void)LocalizeText("d", "CHT");
  EXPECT_EQ(BracketLoader::created, 3) << "a parser's end makes the next text load again";
}

TEST_F(LocalizationTest, FormatPutsTheArgumentInPlace) {
  EXPECT_EQ(LocalizeFormat("CHS", "%1的父类没有发现！", Variant(VariantArray{Variant("01.01")})),
            "01.01的父类没有发现！");
  EXPECT_EQ(LocalizeFormat("EN", "%1x", Variant(VariantArray{Variant("7")})), "<EN:7x>");
}

// No fixture here: its bracket loader would take the place of the one that reads the catalogues.
TEST(LocalizationCatalogues, RealCataloguesTranslate) {
  DefaultComponents::Register();
  ModuleState::ReleaseResourceLoader();
  EXPECT_EQ(LocalizeText("'的使用状态没有找到!", "EN"), "' was not found!");
  EXPECT_EQ(LocalizeText("no such key", "EN"), "no such key");
  EXPECT_EQ(LocalizeText("编码为'", "XX"), "编码为") << "no catalogue: the key";
  ModuleState::ReleaseResourceLoader();
}

TEST(StripBlanks, CountsAndRemovesBlanksOnly) {
  std::string text = "  \tx\u3000 ";
  EXPECT_EQ(StripBlanks(text, true), 2);
  // Works on what the first call left; the tab and the wide blank U+3000 stay.
  EXPECT_EQ(StripBlanks(text, false), 1);
  EXPECT_EQ(text, "\tx\u3000");
}

}  // namespace
}  // namespace fa
