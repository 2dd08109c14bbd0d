#include "components/SystemProfile.h"

#include "components/SiblingSupport.h"
#include "data/SystemProfileQuery.h"
#include "runtime/Transaction.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.SystemProfile";

}  // namespace

Variant SystemProfile::GetProfile(const std::string& descriptor_text, const std::string& category,
                                  const std::string& key) {
  const Descriptor descriptor(descriptor_text);
  return QuerySystemProfile(SiblingSupport::Open(descriptor, kSource), category, key)
      .value_or(Variant::MakeNull());
}

std::function<Variant()> SystemProfile::GetProfileLater(const std::string& descriptor_text,
                                                        const std::string& category,
                                                        const std::string& key) {
  // Without a transaction nothing is held, and the connection is not kept
  // from its pool while the caller works on another.
  if (Transaction::Current() == nullptr) {
    const Variant value = GetProfile(descriptor_text, category, key);
    return [value] { return value; };
  }
  const Descriptor descriptor(descriptor_text);
  auto answer = QuerySystemProfileLater(SiblingSupport::Open(descriptor, kSource), category, key);
  return [answer = std::move(answer)] { return answer().value_or(Variant::MakeNull()); };
}

}  // namespace fa
