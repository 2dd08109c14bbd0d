// Every answer the HTTP tests receive, written down so that
// tests/openapi/check_answers.py can hold each one against the service's
// OpenAPI document once the tests have run: one JSON line per answer, in a
// file of this process's own in the folder FASTATUS_ANSWER_DIR names.
// Nothing is written when it is unset, so a test binary run by hand leaves
// no files behind.
#pragma once

#include <httplib.h>

#include <fstream>
#include <mutex>

namespace fa::test {

class AnswerRecorder {
 public:
  // The recorder of this process, shared by all its clients.
  static AnswerRecorder& Instance();

  AnswerRecorder(const AnswerRecorder&) = delete;
  AnswerRecorder& operator=(const AnswerRecorder&) = delete;

  // Writes down the request's method, target and body, and the answer's
  // status, headers and body. Clients of several threads may call it.
  void Record(const httplib::Request& request, const httplib::Response& response);

 private:
  AnswerRecorder();

  std::mutex mutex_;
  std::ofstream out_;  // closed when nothing is recorded
};

// Has `client` record each answer it receives.
void RecordAnswers(httplib::Client& client);
void RecordAnswers(httplib::SSLClient& client);

}  // namespace fa::test
