// Several writers at once on one small tree: threads on SQLite, processes
// on PostgreSQL. Afterwards the rows, the tree and the operation log must
// tell one story: every call that reported success is there exactly once,
// in an order in which each call saw what the one before it wrote.
//
// The run lasts FASTATUS_STRESS_SECONDS seconds (3 unless set).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "StressRecord.h"
#include "StressStory.h"
#include "TestDatabases.h"
#include "components/DefaultComponents.h"
#include "status/StatusUpdate.h"

extern char** environ;

namespace fa {
namespace {

using test::Engine;
using test::StressRecord;

constexpr int kWorkers = 4;
// Beyond the run's own length, the time every worker gets to end its last
// call; a worker still running then has hung.
constexpr auto kGrace = std::chrono::seconds(120);

// The refusals a concurrent writer may meet: the component's own rule
// messages (number 5), the missing parent of a new code (0x80044041), and
// the database's lock and conflict errors. Anything else is a fault.
bool IsExpectedRefusal(const std::string& kind) {
  static const char* const kPrefixes[] = {
      "5 - OrvFa.StatusUpdate.",  // rule messages: exists, in use, not found, ...
      "80044041 - ",              // the parent of the new code is missing
      "80004005 40001 ",          // serialization failure
      "80004005 40P01 ",          // deadlock
      "80004005 55P03 ",          // lock not available
      "80004005 HYT00 ",          // SQLite busy beyond its timeout
  };
  for (const char* prefix : kPrefixes) {
    if (kind.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void Prepare(Engine engine) {
    DefaultComponents::Register();
    db_ = std::make_unique<test::TestDatabase>(engine);
    db_->InstallSchema();
    dsn_ = db_->Descriptor();
    StatusUpdate writer;
    for (const char* code : {"1", "1.1", "2", "2.1", "3"}) {
      const std::string name = std::string("init") + code;
      initial_.push_back({writer.Create(dsn_, *test::StatusProperties(code, name)), name});
    }
    first_log_ = test::LastOperationLogId(*db_);
  }

  void Report(const std::string& what, const StressRecord& all, double seconds) const;
  void ExpectOneStory(const StressRecord& all) const {
    test::ExpectOneStory(*db_, initial_, first_log_, all);
  }

  std::unique_ptr<test::TestDatabase> db_;
  std::string dsn_;
  std::vector<StressRecord::Write> initial_;
  int first_log_ = 0;
};

void ConcurrencyTest::Report(const std::string& what, const StressRecord& all,
                             double seconds) const {
  int refused = 0;
  for (const auto& [kind, count] : all.refused) refused += count;
  std::cout << "[ stress   ] " << what << ", " << seconds << " s: " << all.calls << " calls, "
            << all.created.size() << " creates, " << all.updated.size() << " updates, "
            << all.deleted.size() << " deletes succeeded, " << refused << " refused\n";
  for (const auto& [kind, count] : all.refused) {
    std::cout << "[ stress   ]   " << count << " x " << kind << "\n";
    EXPECT_TRUE(IsExpectedRefusal(kind)) << count << " x " << kind;
  }
  EXPECT_GT(all.created.size() + all.updated.size() + all.deleted.size(), 0u)
      << "no call succeeded";
}

TEST_F(ConcurrencyTest, ThreadsOnSqliteLoseNothing) {
  Prepare(Engine::kSqliteNative);
  const double seconds = test::StressSeconds();
  std::vector<StressRecord> records(kWorkers);
  std::mutex mutex;
  std::condition_variable ended;
  int finished = 0;
  std::vector<std::thread> threads;
  for (int worker = 0; worker < kWorkers; ++worker) {
    threads.emplace_back([&, worker] {
      try {
        records[worker] =
            test::RunStressWorker(dsn_, db_->ConnectString(), worker, 20261213u + worker, seconds);
      } catch (const std::exception& error) {
        records[worker].refused[std::string("escaped the worker: ") + error.what()] += 1;
      }
      const std::lock_guard lock(mutex);
      ++finished;
      ended.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds) + kGrace;
    if (!ended.wait_until(lock, deadline, [&] { return finished == kWorkers; })) {
      // A hung call cannot be stopped from here; end the run loudly
      // rather than wait on it.
      std::cerr << "ConcurrencyTest: " << kWorkers - finished << " worker thread(s) hung\n";
      std::_Exit(1);
    }
  }
  for (auto& thread : threads) thread.join();
  StressRecord all;
  for (const auto& record : records) all.Merge(record);
  Report("SqliteNative, " + std::to_string(kWorkers) + " threads", all, seconds);
  ExpectOneStory(all);
}

TEST_F(ConcurrencyTest, ProcessesOnPostgresLoseNothing) {
  FASTATUS_SKIP_IF_UNAVAILABLE(Engine::kPostgresNative);
  Prepare(Engine::kPostgresNative);
  const double seconds = test::StressSeconds();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fastatus-stress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::map<pid_t, int> running;
  for (int worker = 0; worker < kWorkers; ++worker) {
    const std::vector<std::string> arguments = {
        FASTATUS_STRESS_WORKER,
        dsn_,
        db_->ConnectString(),
        std::to_string(worker),
        std::to_string(20261213u + worker),
        std::to_string(seconds),
        (folder / ("worker" + std::to_string(worker))).string()};
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, FASTATUS_STRESS_WORKER, nullptr, nullptr, argv.data(), environ),
              0);
    running[pid] = worker;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds) + kGrace;
  std::map<int, int> exit_status;
  while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      if (::waitpid(it->first, &status, WNOHANG) != it->first) {
        ++it;
        continue;
      }
      exit_status[it->second] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      it = running.erase(it);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const auto& [pid, worker] : running) {
    ADD_FAILURE() << "worker " << worker << " hung; killed";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  StressRecord all;
  for (const auto& [worker, status] : exit_status) {
    EXPECT_EQ(status, 0) << "worker " << worker;
    std::ifstream in(folder / ("worker" + std::to_string(worker)));
    all.Merge(StressRecord::Load(in));
  }
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(running.empty());
  Report("PostgresNative, " + std::to_string(kWorkers) + " processes", all, seconds);
  ExpectOneStory(all);
}

}  // namespace
}  // namespace fa
