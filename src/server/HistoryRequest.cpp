/*
 * Turns the query of a history request into a filter, and the entries found into one page of JSON.
 * The constructor reads the parameters through a helper that treats an absent one as unset and
 * refuses a malformed one by name. The filter asks for one entry more than the page holds, and
 * Page uses that extra entry to tell whether more follow. The id it then returns as "next" is what
 * a client can send as "cursor" to go on.
 */
#include "server/HistoryRequest.h"

#include <limits>
#include <string_view>

#include "server/ErrorResponse.h"
#include "server/JsonValues.h"
#include "server/UrlText.h"

namespace fa {

namespace {

// The table's codes are at most 80 characters of up to four bytes each.
constexpr std::size_t kMaxCodeBytes = 320;
// The longest ISO 8601 form UtcTimestamp reads, nine fraction digits and an
// offset included, with room to spare.
constexpr std::size_t kMaxMomentBytes = 64;

// When a name is repeated, the first one counts. The pointer refers into the query and lasts no
// longer than it.
const std::string* Find(const HttpFields& query, std::string_view name) {
  for (const auto& [key, value] : query) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Reads the query's parameters, each refused with its own name.
class Parameters {
 public:
  Parameters(const HttpFields& query, const std::string& language)
      : query_(query), language_(language) {}

  [[nodiscard]] std::optional<std::int64_t> Integer(const char* name, std::int64_t least,
                                                    std::int64_t most) const {
    const std::string* text = Find(query_, name);
    if (!text) return std::nullopt;
    const std::optional<std::int64_t> value = UrlText::Integer(*text, least, most);
    // Absent returned above, so an empty value here means text that is no integer or is out of
    // range.
    if (!value) throw Refusal(name);
    return value;
  }

  [[nodiscard]] std::optional<std::int32_t> Id(const char* name) const {
    const std::optional<std::int64_t> value = Integer(
        name, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    // The cast loses nothing, since Integer was given the bounds of int32.
    return static_cast<std::int32_t>(*value);
  }

  [[nodiscard]] std::optional<std::string> Code(const char* name) const {
    const std::string* text = Find(query_, name);
    if (!text) return std::nullopt;
    // The size is counted in bytes, so a code of 100 four-byte characters, 400 bytes, is refused.
    if (text->empty() || text->size() > kMaxCodeBytes) throw Refusal(name);
    return *text;
  }

  [[nodiscard]] std::optional<UtcTimestamp> Moment(const char* name) const {
    const std::string* text = Find(query_, name);
    if (!text) return std::nullopt;
    return HistoryRequest::MomentOf(language_, name, *text);
  }

 private:
  [[nodiscard]] ComError Refusal(const char* name) const {
    return ErrorResponse::RequestError(language_, "参数无效：", name);
  }

  // Both are references, so a Parameters object must not outlive the constructor call whose
  // arguments it reads.
  const HttpFields& query_;
  const std::string& language_;
};

}  // namespace

HistoryRequest::HistoryRequest(const HttpFields& query, const std::string& language,
                               std::optional<std::int32_t> status_id) {
  const Parameters parameters(query, language);
  // A status id passed in wins, and the query's "id" is then neither read nor checked.
  filter_.status_id = status_id ? status_id : parameters.Id("id");
  filter_.number = parameters.Code("number");
  filter_.since = parameters.Moment("since");
  filter_.until = parameters.Moment("until");
  filter_.user = parameters.Id("user");
  filter_.before_entry = parameters.Integer("cursor", 1, std::numeric_limits<std::int64_t>::max());
  page_size_ = parameters.Integer("limit", 1, kMaxLimit).value_or(kDefaultLimit);
  // With a page size of 20 the filter asks for 21.
  filter_.limit = page_size_ + 1;
}

nlohmann::ordered_json HistoryRequest::Page(std::vector<HistoryEntry> entries) const {
  // Continuing with 20: 21 entries mean more follow, so the last is dropped and "next" is the id
  // of the 20th; 20 or fewer give a null "next". An empty result never reaches back().
  const bool more = entries.size() > static_cast<std::size_t>(page_size_);
  if (more) entries.resize(static_cast<std::size_t>(page_size_));
  nlohmann::ordered_json page = JsonValues::HistoryToJson(entries);
  // Written as a string, an id above 2^53 survives clients that read JSON numbers as doubles.
  page["next"] = more ? nlohmann::ordered_json(std::to_string(entries.back().id))
                      : nlohmann::ordered_json(nullptr);
  return page;
}

UtcTimestamp HistoryRequest::MomentOf(const std::string& language, const char* name,
                                      const std::string& text) {
  // The length is tested first, so overlong text is refused without being parsed.
  const std::optional<UtcTimestamp> moment =
      text.size() <= kMaxMomentBytes ? UtcTimestamp::Parse(text) : std::nullopt;
  // The parameter's name alone would not say what was wrong with it.
  if (!moment)
    throw ErrorResponse::RequestError(language, "参数无效：", std::string(name) + " (ISO 8601)");
  return *moment;
}

}  // namespace fa
