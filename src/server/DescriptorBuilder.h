// Writes a connection descriptor that the descriptor parser reads back
// exactly as written: the network service builds each call's descriptor
// from values of its own choosing, and none of them may add, drop or
// change an entry however it is spelt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fa {

class DescriptorBuilder {
 public:
  // Appends the entry key=value: plain where the value allows it, else in
  // braces. Raises ComError kErrInvalidArgument, and appends nothing, when
  // the key is empty, holds "=", ";", "{" or "}", has blanks at either end
  // or was added before (in any letter case), or when the value cannot be
  // written so that it reads back unchanged (see CanHold).
  DescriptorBuilder& Add(std::string_view key, std::string_view value);

  // The descriptor so far.
  [[nodiscard]] const std::string& Text() const { return text_; }

  // Whether `value` reads back unchanged: no blanks at either end (the
  // parser trims them), and either plain (no ";", not opening with "{") or
  // fit for braces (no "}").
  static bool CanHold(std::string_view value);

 private:
  std::string text_;
  std::vector<std::string> keys_;
};

}  // namespace fa
