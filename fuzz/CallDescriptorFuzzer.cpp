// Fuzzes the writer of the network service's call descriptors: whatever
// keys and values it is given, an entry it accepts is read back by the
// descriptor parser exactly as it went in, and no value adds, drops or
// changes another entry. An entry it cannot write so is refused, and the
// descriptor stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "data/CParse.h"
#include "server/DescriptorBuilder.h"
#include "values/ComError.h"

namespace {

using fa::fuzz::Require;

// The input's fields, split at NUL bytes: key, value, key, value...
std::vector<std::string> Fields(std::string_view input) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      fields.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> fields = Fields(fa::fuzz::AsText(data, size));
  fa::DescriptorBuilder builder;
  // The entries the server itself always writes come first, as it writes
  // them; the fuzzed ones follow, some of them under the same keys.
  builder.Add("ConnectString", "Provider=SQLite;Data Source=x.db").Add("UserID", "7");
  std::vector<std::pair<std::string, std::string>> accepted = {
      {"ConnectString", "Provider=SQLite;Data Source=x.db"}, {"UserID", "7"}};
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string before = builder.Text();
    try {
      builder.Add(fields[i], fields[i + 1]);
      accepted.emplace_back(fields[i], fields[i + 1]);
    } catch (const fa::ComError&) {
      Require(builder.Text() == before, "a refused entry changed the descriptor");
    }
  }
  const fa::CParse::Entries read = fa::CParse::ReadEntries(builder.Text());
  Require(read.size() == accepted.size(), "an entry was added or lost");
  for (std::size_t i = 0; i < read.size(); ++i) {
    Require(read[i].first == accepted[i].first, "a key came back changed");
    Require(read[i].second == accepted[i].second, "a value came back changed");
  }
  return 0;
}
