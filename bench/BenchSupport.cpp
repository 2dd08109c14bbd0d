/*
 * Reads environment variables as strings and pads numbers with zeros.
 */
#include "BenchSupport.h"

#include <cstdlib>

namespace fa::bench {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ZeroPadded(std::int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  // 7 at width 4 becomes 0007; longer text stays whole.
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace fa::bench
