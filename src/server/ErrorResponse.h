// How the network service answers a raised error: an HTTP status chosen by
// what the error is (its kind, number and SQLSTATE, never its text) and the
// body {"number", "source", "description"} that the command line prints.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "values/ComError.h"

namespace fa {

class ErrorResponse {
 public:
  // What the service names as the source of the refusals it raises itself.
  static constexpr const char* kSource = "fastatus.serve";

  // A refusal of the request itself (400): the message `key` in
  // `language`, followed by `detail` (a parameter's or field's name).
  static ComError RequestError(const std::string& language, std::string_view key,
                               const std::string& detail = {});

  // 400 for input that is wrong in itself and for the value checks, 403
  // for a refused access check, 404 for a status that does not exist, 409
  // for what the tree as it stands forbids, 503 when the database cannot be
  // reached (SQLSTATE class 08), 500 for anything else.
  static int StatusOf(const ComError& error);
  static nlohmann::ordered_json BodyOf(const ComError& error);
};

}  // namespace fa
