/*
 * Reads one setting over a connection opened from the descriptor. When none is found the answer is
 * null, not the empty text GetSystemProfile ends with.
 */
#include "siblings/SystemProfile.h"

#include "data/SystemProfileQuery.h"
#include "siblings/SiblingSupport.h"

namespace fa {

Variant SystemProfile::GetProfile(const std::string& descriptor_text, const std::string& category,
                                  const std::string& key) {
  const Descriptor descriptor(descriptor_text);
  return QuerySystemProfile(SiblingSupport::Open(descriptor, "OrvBase.SystemProfile"), category,
                            key)
      .value_or(Variant::MakeNull());
}

}  // namespace fa
