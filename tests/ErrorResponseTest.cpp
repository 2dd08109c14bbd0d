/*
 * Maps errors to HTTP status codes and JSON bodies, and checks both against fixed expectations.
 * StatusOf is run over a table of errors that differ in kind, number or SQLSTATE, and BodyOf is
 * compared as exact text.
 */
#include "server/ErrorResponse.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

// The status follows the kind, then the number and SQLSTATE; never the text.
TEST(ErrorResponse, StatusFromWhatTheErrorIs) {
  // Number 5 alone gives 500, so the first three rows get their status from the kind. The same
  // not-found text gives 404 with a kind and 500 without one. In class 57 only the listed shutdown
  // and startup states give 503; 57014 stays at 500.
  const struct {
    ComError error;
    int status;
  } cases[] = {
      {ComError(5, "s", "已经存在").WithKind(ErrorKind::kConflict), 409},
      {ComError(5, "s", "没有找到").WithKind(ErrorKind::kNotFound), 404},
      {ComError(5, "s", "x").WithKind(ErrorKind::kInvalidInput), 400},
      {ComError(5, "s", "没有找到"), 500},
      {ComError(kErrCodeChange, "s", "x").WithKind(ErrorKind::kConflict), 409},
      {ComError(kErrObjectNotFound, "s", "x"), 404},
      {ComError(kErrObjectExists, "s", "x"), 409},
      {ComError(kErrAccessDenied, "s", "x"), 403},
      {ComError(kErrValueTooLong, "s", "x"), 400},
      {ComError(kErrInvalidUseOfNull, "s", "x"), 400},
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("08006", 0), 503},
      // The server shutting down, restarting, or not yet taking calls.
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("57P01", 0), 503},
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("57P02", 0), 503},
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("57P03", 0), 503},
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("57014", 0), 500},
      {ComError(kErrDbErrorsInCommand, "s", "x").WithDiagnostics("42P01", 0), 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorResponse::StatusOf(c.error), c.status) << c.error.what();
  }
  const auto body = ErrorResponse::BodyOf(ComError(5, "OrvFa.StatusUpdate.Create", "d"));
  // The comparison is on the dumped text, so it also fixes the field order: number, source,
  // description.
  EXPECT_EQ(body.dump(), R"({"number":5,"source":"OrvFa.StatusUpdate.Create","description":"d"})");
}

}  // namespace
}  // namespace fa
