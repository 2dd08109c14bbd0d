#include "AnswerRecorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "values/Text.h"

namespace fa::test {

namespace {

// The test running now, for the checker to name when an answer fails it.
std::string CurrentTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// Header names in lower case, as HTTP compares them; a header sent twice
// keeps both values, as one list.
nlohmann::json HeadersOf(const httplib::Headers& headers) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, value] : headers) {
    const std::string key = ToLowerAscii(name);
    object[key] = object.contains(key) ? object[key].get<std::string>() + ", " + value : value;
  }
  return object;
}

httplib::Logger Recording() {
  return [](const httplib::Request& request, const httplib::Response& response) {
    AnswerRecorder::Instance().Record(request, response);
  };
}

}  // namespace

AnswerRecorder& AnswerRecorder::Instance() {
  static AnswerRecorder recorder;
  return recorder;
}

AnswerRecorder::AnswerRecorder() {
  const char* folder = std::getenv("FASTATUS_ANSWER_DIR");
  if (folder == nullptr || *folder == '\0') return;
  // Each test runs in a process of its own, often beside others: a file per
  // process needs no lock between them.
  std::filesystem::create_directories(folder);
  out_.open(std::filesystem::path(folder) / ("answers-" + std::to_string(getpid()) + ".jsonl"),
            std::ios::app);
}

void AnswerRecorder::Record(const httplib::Request& request, const httplib::Response& response) {
  if (!out_.is_open()) return;
  const nlohmann::json line = {
      {"test", CurrentTest()},
      {"method", request.method},
      {"target", request.path},
      {"request_content_type", request.get_header_value("Content-Type")},
      {"request_body", request.body},
      {"status", response.status},
      {"content_type", response.get_header_value("Content-Type")},
      {"headers", HeadersOf(response.headers)},
      {"body", response.body},
  };
  // A body need not be UTF-8 text: a byte that is not is written as U+FFFD
  // rather than losing the line.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::lock_guard<std::mutex> lock(mutex_);
  out_ << text << '\n' << std::flush;
}

void RecordAnswers(httplib::Client& client) { client.set_logger(Recording()); }

void RecordAnswers(httplib::SSLClient& client) { client.set_logger(Recording()); }

}  // namespace fa::test
