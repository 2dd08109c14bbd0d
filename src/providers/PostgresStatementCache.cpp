#include "providers/PostgresStatementCache.h"

#include <algorithm>

namespace fa {

std::string PostgresStatementCache::Prepare(PostgresConnection& connection, const std::string& text,
                                            const std::vector<std::uint32_t>& types, bool* fresh) {
  std::string key = KeyOf(text, types);
  if (const auto found = entries_.find(key); found != entries_.end()) {
    found->second.last_use = ++clock_;
    *fresh = false;
    return found->second.name;
  }
  if (entries_.size() >= capacity_) EvictLeastRecentlyUsed(connection);
  std::string name = "fa_" + std::to_string(++names_made_);
  connection.Prepare(name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data());
  entries_.emplace(std::move(key), Entry{name, ++clock_});
  *fresh = true;
  return name;
}

std::string PostgresStatementCache::NameInPipeline(const std::string& text,
                                                   const std::vector<std::uint32_t>& types,
                                                   bool* fresh, std::string* evicted) {
  evicted->clear();
  std::string key = KeyOf(text, types);
  if (const auto found = entries_.find(key); found != entries_.end()) {
    found->second.last_use = ++clock_;
    *fresh = false;
    return found->second.name;
  }
  if (entries_.size() >= capacity_) {
    const auto oldest = LeastRecentlyUsed();
    *evicted = oldest->second.name;
    entries_.erase(oldest);
  }
  std::string name = "fa_" + std::to_string(++names_made_);
  entries_.emplace(std::move(key), Entry{name, ++clock_});
  *fresh = true;
  return name;
}

bool PostgresStatementCache::ForgetName(const std::string& name) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const auto& entry) { return entry.second.name == name; });
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

bool PostgresStatementCache::CatchUp() {
  const std::uint64_t epoch = stale_epoch_.load(std::memory_order_relaxed);
  if (epoch == seen_epoch_) return false;
  seen_epoch_ = epoch;
  entries_.clear();
  return true;
}

// The text, then the types: a statement's parameter types are fixed when it
// is prepared, so the same text with other types needs a statement of its own.
std::string PostgresStatementCache::KeyOf(const std::string& text,
                                          const std::vector<std::uint32_t>& types) {
  std::string key = text;
  key += '\0';
  for (const std::uint32_t type : types) key += std::to_string(type) + ',';
  return key;
}

std::unordered_map<std::string, PostgresStatementCache::Entry>::iterator
PostgresStatementCache::LeastRecentlyUsed() {
  return std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.second.last_use < b.second.last_use;
  });
}

void PostgresStatementCache::EvictLeastRecentlyUsed(PostgresConnection& connection) {
  const auto oldest = LeastRecentlyUsed();
  Deallocate(connection, oldest->second.name);
  entries_.erase(oldest);
}

// A failure is left unreported: it can only come from a transaction in
// error, where the statement that follows fails anyway, and a statement
// left behind costs only server memory, its name never coming again.
void PostgresStatementCache::Deallocate(PostgresConnection& connection, const std::string& name) {
  const std::string sql = "DEALLOCATE " + name;
  const PgResultPtr ignored = connection.ExecUnchecked(sql.c_str());
}

}  // namespace fa
