// The language of a call's messages, from the request's Accept-Language
// header: one of the fixed few the component translates into, never the
// header's own text.
#pragma once

#include <string>
#include <string_view>

namespace fa {

class RequestLanguage {
 public:
  // "CHS" for zh, zh-CN, zh-SG and zh-Hans; "CHT" for zh-TW, zh-HK, zh-MO
  // and zh-Hant; "EN" for en and any en-*. Ranges are taken by their
  // quality (q=0 rules a range out), the first of equal quality first; the
  // first range that names one of these decides. "CHS" when none does.
  static std::string FromAcceptLanguage(std::string_view header);
};

}  // namespace fa
