// One client of the two-server stress test: a thread that calls one
// `fastatus serve` instance through a keep-alive connection of its own,
// creating, renaming, moving and deleting in the code space that every
// client shares, and now and then checks on a code of its own that the
// other instance sees at once what this one answered.
#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "StressRecord.h"

namespace fa::test {

class ServeStressClient {
 public:
  // Calls go to the server on `own_port`; the cross-instance checks read
  // through the one on `other_port`. `worker` makes the names written
  // ("w<worker>c<n>", "w<worker>u<n>") and the private code unique.
  ServeStressClient(int worker, int own_port, int other_port, const std::string& token,
                    unsigned seed);

  // Calls until `seconds` have passed; every call is answered or recorded
  // as a fault once the client's timeout has passed.
  void Run(double seconds);

  // What succeeded, and the refusals by "<call> <HTTP status> <kind>"
  // (RefusalKind of the error the body describes).
  [[nodiscard]] const StressRecord& Record() const { return record_; }
  // The renames (a change of the name alone) among Record().updated.
  [[nodiscard]] const std::vector<StressRecord::Write>& Renames() const { return renames_; }
  // Whatever no refusal explains, by kind: a call not answered, an answer
  // that is no error of the component's, an instance that did not see what
  // the other answered.
  [[nodiscard]] const std::map<std::string, int>& Faults() const { return faults_; }

  // The seconds a call may take before it counts as unanswered.
  static constexpr int kAnswerSeconds = 60;

 private:
  struct Row {
    std::int32_t id;
    std::string code;
  };

  // The top-level code only the client `worker` uses.
  [[nodiscard]] static std::string PrivateCode(int worker);
  // One call on the shared codes, or one cross-instance check.
  void Step();
  // The rows of the shared code space as the own server lists them; none
  // when the list is not answered with 200 (which no race explains).
  std::optional<std::vector<Row>> SharedRows();
  void Create();
  // A change of `row`'s name; with `code`, also of its code.
  void Change(const Row& row, const char* call, const std::optional<std::string>& code);
  void Delete(const Row& row);
  // Create on the own server, read on the other, rename on the other, read
  // on the own, delete on the own, read on the other.
  void CrossCheck();

  // Records a refusal or a fault for a call not answered with `expected`;
  // true when it was.
  bool Answered(const char* call, const httplib::Result& result, int expected);
  void Fault(const std::string& kind) { ++faults_[kind]; }
  [[nodiscard]] std::string NextName(char kind);
  [[nodiscard]] const std::string& AnyCode();

  httplib::Client own_;
  httplib::Client other_;
  std::string private_code_;
  std::string prefix_;
  std::mt19937 random_;
  int names_ = 0;
  StressRecord record_;
  std::vector<StressRecord::Write> renames_;
  std::map<std::string, int> faults_;
};

}  // namespace fa::test
