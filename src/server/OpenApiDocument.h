// The OpenAPI 3.1 description of `fastatus serve`, served at /openapi.json:
// every route StatusServer answers, with each status it may answer and the
// shape of each body, so that a client can be generated from it and an
// answer checked against it.
#pragma once

#include <nlohmann/json.hpp>

namespace fa {

class OpenApiDocument {
 public:
  static nlohmann::ordered_json Document();
};

}  // namespace fa
