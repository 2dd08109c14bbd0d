// A connection descriptor as the outside components read the text they are
// handed: with the component's own parser grammar (CParse), so that the
// access check, the log and the settings work on the very database, user
// and language that the component's own statements use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ado/ConnectionString.h"

namespace fa {

class Descriptor {
 public:
  // Raises ComError 457 when a key comes twice.
  explicit Descriptor(std::string_view text);

  // The parse of `text`: the one the running call published (DescriptorInCall)
  // when the text is that call's, so that the components a call asks read
  // its descriptor without parsing it again; else a parse of its own.
  // Raises as the constructor does.
  static std::shared_ptr<const Descriptor> Of(std::string_view text);
  // `text` with no entries: what a parser keeps of a text it refused.
  static std::shared_ptr<const Descriptor> Unread(std::string_view text);

  // The whole text, as given.
  [[nodiscard]] const std::string& Text() const { return text_; }
  // The value under `key` (any letter case); nothing when absent.
  [[nodiscard]] std::optional<std::string> Get(std::string_view key) const;
  [[nodiscard]] std::string GetOr(std::string_view key, std::string fallback) const;
  // The user's id ("UserID"); nothing when absent or no number.
  [[nodiscard]] std::optional<std::int32_t> UserId() const;
  // Every entry, in the order of the text.
  [[nodiscard]] const TextEntries& Entries() const { return entries_; }

 private:
  // Only Unread makes one of these.
  struct UnreadKey {
    explicit UnreadKey() = default;
  };

 public:
  Descriptor(UnreadKey, std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
  TextEntries entries_;
};

// Publishes a call's parsed descriptor to what the call asks on this thread
// (Descriptor::Of) for as long as it lives. Scopes nest: the one made last
// is the one published, and its end publishes the one before it again.
class DescriptorInCall {
 public:
  explicit DescriptorInCall(std::shared_ptr<const Descriptor> descriptor);
  ~DescriptorInCall();
  DescriptorInCall(const DescriptorInCall&) = delete;
  DescriptorInCall& operator=(const DescriptorInCall&) = delete;

 private:
  std::shared_ptr<const Descriptor> previous_;
};

}  // namespace fa
