// A provider that puts faults where a test wants them: it wraps a real
// provider, and the sessions it opens forward everything to the real ones
// but can make the k-th statement fail, or run a hook just before it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ado/Provider.h"
#include "providers/ProviderFactory.h"

namespace fa::test {

class FaultInjectingProvider : public Provider {
 public:
  // The connection strings "Provider=<name>;..." reach this provider while
  // it lives. REQUIRES: no other one lives under `name`.
  explicit FaultInjectingProvider(std::string name = "Faulty");
  ~FaultInjectingProvider() override;
  FaultInjectingProvider(const FaultInjectingProvider&) = delete;
  FaultInjectingProvider& operator=(const FaultInjectingProvider&) = delete;

  // The connection string that reaches this provider and, through it, the
  // real one that `real` names. Open() turns it back into `real`.
  [[nodiscard]] std::string Wrap(const std::string& real) const;

  // Starts counting statements (Query, QueryWhole and Execute, on every session this
  // provider opened, whenever it opened it) from zero, and makes statement
  // `k` raise a DatabaseError with `sql_state` instead of reaching the
  // database; a connection failure (SQLSTATE class 08) also leaves the
  // session unhealthy, as a lost connection would. k = 0 only counts.
  void ArmFailure(int k, std::string sql_state);
  // As ArmFailure, but statement `k` runs after `before` has run, and fails
  // or not as the database decides.
  void ArmHook(int k, std::function<void()> before);
  // Counts on, injects nothing.
  void Disarm();

  // The statements run since the last Arm...: their number and their texts.
  [[nodiscard]] int Statements() const;
  [[nodiscard]] std::vector<std::string> StatementTexts() const;
  // Whether the armed fault or hook has happened.
  [[nodiscard]] bool Fired() const;

  // Opens the real provider's session on the real connection string and
  // wraps it. Raises as the real provider does.
  std::unique_ptr<Session> Open(const std::string& connect_string) override;

  // What a wrapped session asks before each statement: whether to fail it
  // (then with this SQLSTATE), after running any armed hook. Thread-safe;
  // shared with the sessions, which may outlive the provider in a pool.
  class Plan {
   public:
    void Arm(int k, std::string sql_state, std::function<void()> before);
    [[nodiscard]] std::string BeforeStatement(std::string_view sql);
    [[nodiscard]] int Count() const;
    [[nodiscard]] std::vector<std::string> Texts() const;
    [[nodiscard]] bool Fired() const;

   private:
    mutable std::mutex mutex_;
    int count_ = 0;
    int fail_at_ = 0;
    bool fired_ = false;
    std::string sql_state_;
    std::function<void()> before_;
    std::vector<std::string> texts_;
  };

 private:
  std::string name_;
  std::shared_ptr<Plan> plan_ = std::make_shared<Plan>();
  ProviderFactory::Registration registration_;
};

}  // namespace fa::test
