#include <fastatus/Value.h>

#include "values/Variant.h"

namespace fastatus {

std::string Value::ToText() const {
  return std::visit(
      [](const auto& held) -> std::string {
        using Kind = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Kind, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<Kind, std::string>) {
          return held;
        } else {
          // Numbers print as the component prints them everywhere else.
          return fa::Variant(held).ToText();
        }
      },
      held_);
}

}  // namespace fastatus
