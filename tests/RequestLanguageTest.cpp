/*
 * Checks in one table how an Accept-Language header becomes CHS, CHT or EN.
 */
#include "server/RequestLanguage.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

TEST(RequestLanguage, ChoosesByQualityThenOrder) {
  // Unsupported languages are passed over whatever their quality: with fr at 1, en at 0.5 and
  // zh-TW at 0.4 the answer is EN.
  const struct {
    const char* header;
    const char* language;
  } cases[] = {
      {"", "CHS"},
      {"zh-CN", "CHS"},
      {"zh", "CHS"},
      {"zh-Hans-CN", "CHS"},
      {"zh-TW", "CHT"},
      {"zh-HK,en;q=0.8", "CHT"},
      {"zh-Hant", "CHT"},
      {"en", "EN"},
      {"en-GB,zh;q=0.5", "EN"},
      {"fr, de", "CHS"},
      {"fr;q=1, en;q=0.5, zh-TW;q=0.4", "EN"},
      {"en;q=0.2, zh-TW;q=0.9", "CHT"},
      {"en;q=0, zh-TW;q=0.1", "CHT"},
      {"EN-us", "EN"},
      {"en;UserID=2;{", "EN"},
      {";;;,,,q=,en;q=abc", "CHS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequestLanguage::FromAcceptLanguage(c.header), c.language) << c.header;
  }
}

}  // namespace
}  // namespace fa
