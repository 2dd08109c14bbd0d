#include "server/ErrorResponse.h"

#include "services/Localization.h"

namespace fa {

namespace {

constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;

int StatusOfNumber(std::int32_t number) {
  switch (number) {
    case kErrAccessDenied:
      return kForbidden;
    case kErrTypeMismatch:
    case kErrInvalidUseOfNull:
    case kErrInvalidArgument:
    case kErrValueRequired:
    case kErrValueTypeMismatch:
    case kErrValueOverflow:
    case kErrValueTooLong:
    case kErrDispTypeMismatch:
    case kErrDispOverflow:
      return kBadRequest;
    case kErrObjectExists:
      return kConflict;
    case kErrObjectNotFound:
      return kNotFound;
    default:
      return kInternalError;
  }
}

}  // namespace

ComError ErrorResponse::RequestError(const std::string& language, std::string_view key,
                                     const std::string& detail) {
  return ComError(kErrInvalidArgument, kSource, LocalizeText(key, language) + detail)
      .WithKind(ErrorKind::kInvalidInput);
}

int ErrorResponse::StatusOf(const ComError& error) {
  switch (error.Kind()) {
    case ErrorKind::kInvalidInput:
      return kBadRequest;
    case ErrorKind::kNotFound:
      return kNotFound;
    case ErrorKind::kConflict:
      return kConflict;
    case ErrorKind::kUnclassified:
      break;
  }
  // The connection lost, or the server shutting down, restarting or not
  // yet taking calls: the database is unavailable, for a while.
  if (error.SqlState().starts_with("08") || error.SqlState().starts_with("57P")) {
    return kUnavailable;
  }
  // A data exception: a value the database cannot take as it was sent.
  if (error.SqlState().starts_with("22")) return kBadRequest;
  return StatusOfNumber(error.Number());
}

nlohmann::ordered_json ErrorResponse::BodyOf(const ComError& error) {
  return {
      {"number", error.Number()}, {"source", error.Source()}, {"description", error.Description()}};
}

}  // namespace fa
