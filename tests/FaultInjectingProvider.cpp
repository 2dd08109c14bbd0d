#include "FaultInjectingProvider.h"

#include <utility>

#include "ado/ConnectionString.h"

namespace fa::test {

namespace {

// The entry of a wrapped connection string that keeps the real provider's
// name; a real string without a Provider entry (ODBC) has none.
constexpr const char* kRealProviderKey = "Real Provider";

// A real session behind a plan: every statement asks the plan first.
class FaultInjectingSession : public Session {
 public:
  // `pipelines`: the real session sends held statements together (native
  // PostgreSQL); they are then held there, and a fault planned for one is
  // a statement that fails in the server, inside the batch.
  FaultInjectingSession(std::unique_ptr<Session> real,
                        std::shared_ptr<FaultInjectingProvider::Plan> plan, bool pipelines)
      : real_(std::move(real)), plan_(std::move(plan)), pipelines_(pipelines) {}

  std::unique_ptr<Cursor> Query(std::string_view sql,
                                const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return real_->Query(sql, params);
  }
  std::unique_ptr<Cursor> QueryWhole(std::string_view sql,
                                     const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return real_->QueryWhole(sql, params);
  }
  std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) override {
    FailIfPlanned(sql);
    return real_->Execute(sql, params);
  }
  std::shared_ptr<LaterResult> QueryLater(std::string_view sql,
                                          const std::vector<BoundParameter>& params) override {
    if (!pipelines_) return Session::QueryLater(sql, params);
    const std::string failing = FailingStatementIfPlanned(sql);
    return failing.empty() ? real_->QueryLater(sql, params) : real_->QueryLater(failing, {});
  }
  void ExecuteLater(std::string_view sql, const std::vector<BoundParameter>& params) override {
    if (!pipelines_) return Session::ExecuteLater(sql, params);
    const std::string failing = FailingStatementIfPlanned(sql);
    failing.empty() ? real_->ExecuteLater(sql, params) : real_->ExecuteLater(failing, {});
  }
  std::unique_ptr<Cursor> TakeLater(LaterResult& result) override {
    return pipelines_ ? real_->TakeLater(result) : Session::TakeLater(result);
  }
  void SendHeld() override { pipelines_ ? real_->SendHeld() : Session::SendHeld(); }
  void DropHeld() override { pipelines_ ? real_->DropHeld() : Session::DropHeld(); }
  void Settle() override { pipelines_ ? real_->Settle() : Session::Settle(); }

  void Begin(bool for_writing) override { real_->Begin(for_writing); }
  void Commit() override { real_->Commit(); }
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
  // For a statement held in the real session: a statement that fails in the
  // server with the planned SQLSTATE, or "" when none is planned.
  std::string FailingStatementIfPlanned(std::string_view sql) {
    const std::string sql_state = plan_->BeforeStatement(sql);
    if (sql_state.empty()) return {};
    if (sql_state.starts_with("08")) lost_ = true;
    return "DO $fault$BEGIN RAISE EXCEPTION USING ERRCODE = '" + sql_state +
           "', MESSAGE = 'Injected failure of a held statement'; END$fault$";
  }

  void FailIfPlanned(std::string_view sql) {
    const std::string sql_state = plan_->BeforeStatement(sql);
    if (sql_state.empty()) return;
    // A lost connection cannot be trusted again; the pool must drop it.
    if (sql_state.starts_with("08")) lost_ = true;
    throw DatabaseError(
        {DiagnosticRecord{AdoNumberForSqlState(sql_state), "Fault injection",
                          "Injected failure of: " + std::string(sql), 0, sql_state}});
  }

  std::unique_ptr<Session> real_;
  std::shared_ptr<FaultInjectingProvider::Plan> plan_;
  bool pipelines_;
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
  bool pipelines = false;
  if (const auto provider = settings.Get(kRealProviderKey)) {
    real = ConnectionString::FormatEntry("Provider", *provider) + real;
    pipelines = *provider == "PostgreSQL";
  }
  return std::make_unique<FaultInjectingSession>(ProviderFactory::ForConnectString(real).Open(real),
                                                 plan_, pipelines);
}

}  // namespace fa::test
