/*
 * Parses a connection text once and lets nested calls on the same thread reuse the result. A
 * DescriptorInCall puts its descriptor in a thread-local slot, Of compares the requested text with
 * it and parses only on a mismatch, and the destructor restores the previous descriptor.
 */
#include "data/Descriptor.h"

#include <utility>

#include "data/CParse.h"
#include "values/Variant.h"

namespace fa {

namespace {

// The descriptor of the call running on this thread, if it published one.
thread_local std::shared_ptr<const Descriptor> t_published;

}  // namespace

// Parsing reads the member `text_`, which is ready because it is declared before `entries_`; the
// declaration order must stay.
Descriptor::Descriptor(std::string_view text) : text_(text), entries_(CParse::ReadEntries(text_)) {}

std::shared_ptr<const Descriptor> Descriptor::Of(std::string_view text) {
  if (t_published && t_published->Text() == text) return t_published;
  return std::make_shared<const Descriptor>(text);
}

std::shared_ptr<const Descriptor> Descriptor::Unread(std::string_view text) {
  return std::make_shared<const Descriptor>(UnreadKey(), std::string(text));
}

std::optional<std::string> Descriptor::Get(std::string_view key) const {
  return FindEntry(entries_, key);
}

std::optional<std::int32_t> Descriptor::UserId() const {
  const auto text = Get("UserID");
  Variant number;
  // "12" gives 12, while text that does not convert gives nothing instead of an error.
  if (!text || ChangeType(number, Variant(*text), VT_I4) != kOk) return std::nullopt;
  return std::get<std::int32_t>(number.Raw());
}

std::string Descriptor::GetOr(std::string_view key, std::string fallback) const {
  return Get(key).value_or(std::move(fallback));
}

DescriptorInCall::DescriptorInCall(std::shared_ptr<const Descriptor> descriptor)
    : previous_(std::exchange(t_published, std::move(descriptor))) {}

DescriptorInCall::~DescriptorInCall() { t_published = std::move(previous_); }

}  // namespace fa
