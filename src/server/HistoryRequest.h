// A request for the status history, as both history routes take it: the
// query's filters and page bounds as the filter of one read, and the page
// answered from what that read returned. Pages run from the newest entry
// to the oldest; a page's cursor is the FID of its last entry, so the next
// page starts below it whatever was added meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/HttpMessage.h"
#include "usecases/StatusHistory.h"
#include "values/UtcTimestamp.h"

namespace fa {

class HistoryRequest {
 public:
  static constexpr std::int64_t kDefaultLimit = 100;
  static constexpr std::int64_t kMaxLimit = 1000;

  // The filter of `query` (id, number, since, until, user, limit, cursor;
  // the route has refused any other), and of the path's status when
  // `status_id` is given. Raises a request error (400) in `language`
  // naming the first parameter whose value is refused.
  HistoryRequest(const HttpFields& query, const std::string& language,
                 std::optional<std::int32_t> status_id);

  // What to read: one entry more than the page holds, which tells whether
  // another page follows.
  [[nodiscard]] const HistoryFilter& Filter() const { return filter_; }

  // {"entries": [...], "next": the cursor of the following page, or null
  // when `entries`, as Filter read them, end the history}.
  [[nodiscard]] nlohmann::ordered_json Page(std::vector<HistoryEntry> entries) const;

  // The moment that the ISO 8601 `text` names; raises a request error
  // naming the parameter `name` when it names none.
  static UtcTimestamp MomentOf(const std::string& language, const char* name,
                               const std::string& text);

 private:
  HistoryFilter filter_;
  std::int64_t page_size_ = kDefaultLimit;
};

}  // namespace fa
