/*
 * Builds the exception with a what() text made of its number, source and description, and lets
 * database details be attached afterwards to the same object.
 */
#include "values/ComError.h"

#include <utility>

namespace fa {

namespace {

std::string WhatText(std::int32_t number, const std::string& source,
                     const std::string& description) {
  return std::to_string(number) + " (" + source + "): " + description;
}

}  // namespace

// The base class is initialised first, so WhatText reads the strings before they are moved into
// the members.
ComError::ComError(std::int32_t number, std::string source, std::string description,
                   std::string help_file, std::int32_t help_context)
    : std::runtime_error(WhatText(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      help_file_(std::move(help_file)),
      help_context_(help_context) {}

ComError& ComError::WithDiagnostics(std::string sql_state, std::int32_t native_error) {
  sql_state_ = std::move(sql_state);
  native_error_ = native_error;
  return *this;
}

}  // namespace fa
