// The OpenAPI 3 description of `fastatus serve`, served at /openapi.json.
#pragma once

#include <nlohmann/json.hpp>

namespace fa {

class OpenApiDocument {
 public:
  static nlohmann::ordered_json Document();
};

}  // namespace fa
