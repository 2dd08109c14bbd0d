#include "FaultInjectingProvider.h"

#include <utility>

#include "ado/ConnectionString.h"

namespace fa::test {

namespace {

// The entry of a wrapped connection string that keeps the real provider's
// name; a real string without a Provider entry (ODBC) has none.
constexpr const char* kRealProviderKey = "Real Provider";

// A real session behind a plan: every statement asks the plan first, and
// every call goes on to the real session. A statement held there fails
// where the real session runs it: it is held as a read of a table that
// does not exist, whose failure is raised as the planned one wherever it
// comes out.
class FaultInjectingSession : public Session {
 public:
  FaultInjectingSession(std::unique_ptr<Session> real,
                        std::shared_ptr<FaultInjectingProvider::Plan> plan)
      : real_(std::move(real)), plan_(std::move(plan)) {}

  std::unique_ptr<Cursor> Query(std::string_view sql,
                                const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return Forward([&] { return real_->Query(sql, params); });
  }
  std::unique_ptr<Cursor> QueryWhole(std::string_view sql,
                                     const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return Forward([&] { return real_->QueryWhole(sql, params); });
  }
  std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return Forward([&] { return real_->Execute(sql, params); });
  }
  std::shared_ptr<HeldAnswer> Hold(HeldKind kind, std::string_view sql,
                                   const std::vector<BoundParameter>& params) override {
    const std::string failing = FailingStatementIfPlanned(sql);
    return Forward([&] {
      return failing.empty() ? real_->Hold(kind, sql, params) : real_->Hold(kind, failing, {});
    });
  }
  std::unique_ptr<Cursor> TakeHeld(HeldAnswer& answer) override {
    return Forward([&] { return real_->TakeHeld(answer); });
  }
  void SendHeld() override {
    Forward([&] { real_->SendHeld(); });
  }
  void FlushHeld() override {
    Forward([&] { real_->FlushHeld(); });
  }
  void DropHeld() override { real_->DropHeld(); }

  void Begin(bool for_writing) override { real_->Begin(for_writing); }
  void Commit() override {
    Forward([&] { real_->Commit(); });
  }
  void Rollback() override { real_->Rollback(); }
  [[nodiscard]] bool InTransaction() const override { return real_->InTransaction(); }
  [[nodiscard]] std::string ProductName() override { return real_->ProductName(); }
  [[nodiscard]] std::map<std::string, Variant> Properties() override { return real_->Properties(); }
  [[nodiscard]] bool Healthy() const override { return !lost_ && real_->Healthy(); }
  [[nodiscard]] bool StillConnected() override { return !lost_ && real_->StillConnected(); }
  [[nodiscard]] bool FailureEndsTransaction() const override {
    return real_->FailureEndsTransaction();
  }

 private:
  // The planned failure of `sql`, raised as a provider raises its own.
  static DatabaseError Injected(const std::string& sql_state, std::string_view sql) {
    return DatabaseError(
        {DiagnosticRecord{AdoNumberForSqlState(sql_state), "Fault injection",
                          "Injected failure of: " + std::string(sql), 0, sql_state}});
  }

  // Asks the plan about `sql`, noting a lost connection, which cannot be
  // trusted again (the pool must drop it). The planned SQLSTATE, or "".
  std::string Planned(std::string_view sql) {
    std::string sql_state = plan_->BeforeStatement(sql);
    if (sql_state.starts_with("08")) lost_ = true;
    return sql_state;
  }

  void FailIfPlanned(std::string_view sql) {
    const std::string sql_state = Planned(sql);
    if (!sql_state.empty()) throw Injected(sql_state, sql);
  }

  // For a statement to hold: a statement that fails in the database, whose
  // failure stands for the planned one; "" when none is planned.
  std::string FailingStatementIfPlanned(std::string_view sql) {
    const std::string sql_state = Planned(sql);
    if (sql_state.empty()) return {};
    const std::string table = "fault_injected_" + std::to_string(injected_.size()) + "_";
    injected_.emplace_back(table, Injected(sql_state, sql));
    return "SELECT * FROM " + table;
  }

  // Runs `call` on the real session, raising the planned failure in place
  // of the failure of a statement held for it.
  template <typename Call>
  auto Forward(Call&& call) -> decltype(call()) {
    try {
      return call();
    } catch (const DatabaseError& failure) {
      for (const auto& [table, planned] : injected_) {
        if (failure.Description().find(table) != std::string::npos) throw planned;
      }
      throw;
    }
  }

  std::unique_ptr<Session> real_;
  std::shared_ptr<FaultInjectingProvider::Plan> plan_;
  std::vector<std::pair<std::string, DatabaseError>> injected_;
  bool lost_ = false;
};

}  // namespace

void FaultInjectingProvider::Plan::Arm(int k, std::string sql_state, std::function<void()> before) {
  const std::lock_guard lock(mutex_);
  count_ = 0;
  fail_at_ = k;
  fired_ = false;
  sql_state_ = std::move(sql_state);
  before_ = std::move(before);
  texts_.clear();
}

std::string FaultInjectingProvider::Plan::BeforeStatement(std::string_view sql) {
  std::function<void()> before;
  std::string sql_state;
  {
    const std::lock_guard lock(mutex_);
    texts_.emplace_back(sql);
    if (++count_ != fail_at_) return {};
    fired_ = true;
    before = before_;
    sql_state = sql_state_;
  }
  // Outside the lock: a hook may take long (stopping a server) or run
  // statements of its own.
  if (before) {
    before();
    return {};
  }
  return sql_state;
}

int FaultInjectingProvider::Plan::Count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

std::vector<std::string> FaultInjectingProvider::Plan::Texts() const {
  const std::lock_guard lock(mutex_);
  return texts_;
}

bool FaultInjectingProvider::Plan::Fired() const {
  const std::lock_guard lock(mutex_);
  return fired_;
}

FaultInjectingProvider::FaultInjectingProvider(std::string name)
    : name_(std::move(name)), registration_(name_, *this) {}

FaultInjectingProvider::~FaultInjectingProvider() = default;

std::string FaultInjectingProvider::Wrap(const std::string& real) const {
  const ConnectionString settings(real);
  std::string wrapped = ConnectionString::FormatEntry("Provider", name_);
  if (const auto provider = settings.Get("Provider")) {
    wrapped += ConnectionString::FormatEntry(kRealProviderKey, *provider);
  }
  return wrapped + settings.Without("Provider");
}

void FaultInjectingProvider::ArmFailure(int k, std::string sql_state) {
  plan_->Arm(k, std::move(sql_state), nullptr);
}

void FaultInjectingProvider::ArmHook(int k, std::function<void()> before) {
  plan_->Arm(k, "", std::move(before));
}

void FaultInjectingProvider::Disarm() { plan_->Arm(0, "", nullptr); }

int FaultInjectingProvider::Statements() const { return plan_->Count(); }

std::vector<std::string> FaultInjectingProvider::StatementTexts() const { return plan_->Texts(); }

bool FaultInjectingProvider::Fired() const { return plan_->Fired(); }

std::unique_ptr<Session> FaultInjectingProvider::Open(const std::string& connect_string) {
  const ConnectionString settings(connect_string);
  std::string real = ConnectionString(settings.Without("Provider")).Without(kRealProviderKey);
  if (const auto provider = settings.Get(kRealProviderKey)) {
    real = ConnectionString::FormatEntry("Provider", *provider) + real;
  }
  return std::make_unique<FaultInjectingSession>(ProviderFactory::ForConnectString(real).Open(real),
                                                 plan_);
}

}  // namespace fa::test
