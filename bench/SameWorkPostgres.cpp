#include "SameWorkPostgres.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace fa::bench {

namespace {

// The answer, or the server's error when the statement failed.
const PGresult* Ok(const PgResult& answer) {
  // A null answer has no result to ask for a message, so it gets a fixed text. The pointer
  // returned still belongs to the answer and must not outlive it.
  if (!answer || !PgSucceeded(answer.get())) {
    const std::string message =
        answer ? PQresultErrorMessage(answer.get()) : "no answer to a statement";
    throw std::runtime_error("postgresql: " + message);
  }
  return answer.get();
}

// Columns are taken by position, so this order must match kSelectColumns, which the three reading
// statements share.
RowView Read(const PGresult* rows, int row) {
  return {PgInt(rows, row, 0), PgText(rows, row, 1), PgText(rows, row, 2), PgInt(rows, row, 3),
          PgInt(rows, row, 4), PgInt(rows, row, 5),  PgInt(rows, row, 6),  PgText(rows, row, 7)};
}

}  // namespace

// Statements sent one after another without waiting, then answered
// together after one sync: one round trip, whatever their number. A
// statement after a failed one is not run; its answer says so.
class SameWorkPostgres::Pipeline {
 public:
  // Switches the connection into pipeline mode, in which libpq refuses synchronous calls such as
  // PQexec until the mode is left.
  explicit Pipeline(SameWorkPostgres& floor) : floor_(floor), connection_(floor.connection_.get()) {
    if (PQenterPipelineMode(connection_) != 1) Fail();
  }
  // Left unsynced by an error, the pipeline is still ended, so that the
  // connection takes plain commands again (the transaction's ROLLBACK).
  ~Pipeline() {
    // Sync leaves the mode itself, so the work below is for a pipeline abandoned before it.
    if (synced_) return;
    // libpq does not leave the mode while answers are pending, so a sync marks the end of what was
    // sent and Drain reads up to it first.
    if (PQpipelineSync(connection_) == 1) {
      ++floor_.round_trips_;
      Drain();
    }
    PQexitPipelineMode(connection_);
  }
  // The object stands for the connection's mode; a copy would end the same pipeline twice.
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Sends a prepared statement with text parameters, rows to come back
  // binary; returns where its answer will be.
  std::size_t Send(const char* name, std::initializer_list<const char*> parameters) {
    constexpr int kBinary = 1;
    // A null format list means text parameters. libpq copies them into its own buffer, so the
    // strings need to live only until this call returns.
    if (PQsendQueryPrepared(connection_, name, static_cast<int>(parameters.size()),
                            parameters.begin(), nullptr, nullptr, kBinary) != 1) {
      Fail();
    }
    // The first Send gives 0, the second 1: the slot of the statement's answer in what Sync
    // returns.
    return sent_++;
  }

  // Sends the sync and takes every answer, one per statement in the order
  // sent.
  Answers Sync() {
    if (PQpipelineSync(connection_) != 1) Fail();
    ++floor_.round_trips_;
    // From here the destructor must not send a second sync.
    synced_ = true;
    Answers answers(sent_);
    for (PgResult& answer : answers) {
      // In pipeline mode a null result ends one statement's answers, so the loop reads up to that
      // null for each slot; stopping early would shift the later answers by one. The first result
      // is kept and further ones are freed.
      while (PGresult* result = PQgetResult(connection_)) {
        if (answer) {
          PQclear(result);
        } else {
          answer.reset(result);
        }
      }
    }
    // After the last statement's null comes the sync's own result, and the mode can be left only
    // once that has been read.
    const PgResult sync(PQgetResult(connection_));
    if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(connection_) != 1)
      Fail();
    return answers;
  }

 private:
  // Reads up to the sync's answer.
  void Drain() noexcept {
    // One null merely ends a statement's results. Two in a row mean that nothing more is coming,
    // and a lost connection cannot deliver the sync, so either ends the loop.
    for (int nulls = 0; nulls < 2 && PQstatus(connection_) == CONNECTION_OK;) {
      const PgResult result(PQgetResult(connection_));
      if (!result) {
        ++nulls;
        continue;
      }
      nulls = 0;
      if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) return;
    }
  }

  [[noreturn]] void Fail() const {
    throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(connection_));
  }

  SameWorkPostgres& floor_;
  PGconn* connection_;
  // Statements sent so far, which is also the index of the next answer.
  std::size_t sent_ = 0;
  bool synced_ = false;
};

// Open from the first pipeline (which starts with BEGIN) until its COMMIT
// has been answered; rolled back otherwise.
class SameWorkPostgres::Transaction {
 public:
  // Sends nothing itself, since BEGIN travels in the call's first pipeline. The guard is in place
  // before that pipeline starts and so covers its failure too.
  explicit Transaction(SameWorkPostgres& floor)
      : rollback_(floor.connection_.get(), floor.round_trips_) {}
  void Committed() { rollback_.Dismiss(); }

 private:
  PgRollbackGuard rollback_;
};

// Members are initialised in the order the class declares them, so caller_ is filled before user_
// reads it; the parameter has been moved from by then.
SameWorkPostgres::SameWorkPostgres(const std::string& conninfo, Caller caller)
    : caller_(std::move(caller)),
      connection_(PgConnect(conninfo)),
      user_(std::to_string(caller_.user_id)),
      subsystem_(std::to_string(kRightsSubsystem)),
      object_type_(std::to_string(kRightsObjectType)),
      log_kind_(std::to_string(kLogKind)) {
  Prepare();
}

// With no parameter types given, the server infers them from the statement. Preparing costs a
// round trip of its own, which round_trips_ leaves out.
void SameWorkPostgres::Define(const char* name, const std::string& sql) {
  PgCheck(connection_.get(), PQprepare(connection_.get(), name, sql.c_str(), 0, nullptr));
}

void SameWorkPostgres::Prepare() {
  const std::string select = kSelectColumns;
  Define("begin", "BEGIN");
  Define("commit", "COMMIT");
  // The component's lock: writers queue for the table, so that no check's
  // answer goes stale before the write it allows.
  Define("lock", "LOCK TABLE t_FAStatus IN SHARE ROW EXCLUSIVE MODE");
  Define("savepoint", "SAVEPOINT log_entry");
  Define("release", "RELEASE SAVEPOINT log_entry");
  Define("undo_log", "ROLLBACK TO SAVEPOINT log_entry");
  Define("access",
         "SELECT FRights FROM t_AccessRight WHERE FUserID = $1 AND FSubSystem = $2 AND "
         "FObjectType = $3");
  Define("by_id", select + "WHERE FID = $1");
  Define("by_number", select + "WHERE FNumber = $1");
  Define("all", select + "WHERE FID <> 0 ORDER BY FNumber");
  // Every check of a new code in one statement: whether the code is taken,
  // the parent's row and whether a card uses it, and the setting the call
  // depends on. EXISTS, not a count: only "any" matters.
  Define("place",
         "SELECT EXISTS (SELECT 1 FROM t_FAStatus WHERE FNumber = $1), p.FID, p.FLevel, "
         "EXISTS (SELECT 1 FROM T_FaCard WHERE FStatusId = p.FID), "
         "EXISTS (SELECT 1 FROM T_FaBalCard WHERE FStatusId = p.FID), "
         "(SELECT FValue FROM t_SystemProfile WHERE FCategory = $3 AND FKey = $4) "
         "FROM (VALUES (1)) AS one LEFT JOIN t_FAStatus AS p ON p.FNumber = $2");
  // The parent's level and id come from its row, found by its code, so the
  // insert needs no earlier answer.
  Define("insert_child",
         "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
         "FShortNumber) SELECT $1::varchar, $2::varchar, FLevel + 1, FID, 1, $3::integer, "
         "$4::varchar FROM t_FAStatus WHERE FNumber = $5 RETURNING FID");
  Define("insert_top",
         "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
         "FShortNumber) VALUES ($1, $2, 1, 0, 1, $3, $4) RETURNING FID");
  Define("flag_parent", "UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = $1 AND FDetail <> 0");
  Define("current", "SELECT FNumber, FName, FLevel FROM t_FAStatus WHERE FID = $1");
  // Sent before the current code is known: it changes nothing when the
  // code is to change, which the move then does.
  Define("rename",
         "UPDATE t_FAStatus SET FName = $1, FWhetherDepr = $2 WHERE FID = $3 AND FNumber = $4");
  Define("move", std::string(kManyRowsMark) +
                     "UPDATE t_FAStatus SET FNumber = $1::varchar || substr(FNumber, $2), "
                     "FLevel = FLevel + $3 WHERE (FNumber = $4 "
                     "OR (FNumber COLLATE \"C\" >= $5 AND FNumber COLLATE \"C\" < $6)) AND " +
                     kManyRowsMarked);
  Define("node",
         "UPDATE t_FAStatus SET FName = $1, FWhetherDepr = $2, FShortNumber = $3 WHERE FID = $4");
  // After a move every parent id follows from the codes again, then every
  // leaf flag, across the table: the bare floor's three statements.
  for (const auto& [name, text] : kPostgresTreeRepairs) Define(name, text);
  // The row, whether a card uses it and whether anything lies beneath it,
  // by parent id or by code.
  Define("delete_check",
         "SELECT s.FNumber, s.FName, s.FParentID, "
         "EXISTS (SELECT 1 FROM T_FaCard WHERE FStatusId = s.FID), "
         "EXISTS (SELECT 1 FROM T_FaBalCard WHERE FStatusId = s.FID), "
         "EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = s.FID AND FID <> 0) "
         "OR EXISTS (SELECT 1 FROM t_FAStatus WHERE FNumber COLLATE \"C\" >= s.FNumber || '.' "
         "AND FNumber COLLATE \"C\" < s.FNumber || '/') "
         "FROM t_FAStatus AS s WHERE s.FID = $1");
  Define("delete", "DELETE FROM t_FAStatus WHERE FID = $1");
  Define("reflag_parent",
         "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = $1 AND FDetail <> 1 AND NOT EXISTS "
         "(SELECT 1 FROM t_FAStatus WHERE FNumber COLLATE \"C\" >= $2 "
         "AND FNumber COLLATE \"C\" < $3)");
  Define("log",
         "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, "
         "FDescriptor) VALUES ($1, $2, $3, $4, $5, $6, $7)");
}

// The row may arrive even for a caller without the right, so CheckOpening has to run before the
// row is looked at.
void SameWorkPostgres::ReadById(std::int32_t id) {
  const std::string key = std::to_string(id);
  Pipeline pipeline(*this);
  const Opening access = SendOpening(pipeline, false);
  const std::size_t read = pipeline.Send("by_id", {key.c_str()});
  const Answers answers = pipeline.Sync();
  CheckOpening(answers, access, kReadRight);
  const PGresult* row = Ok(answers[read]);
  // An unknown id is no server error: the statement succeeds with no rows.
  if (PQntuples(row) != 1) Refuse("no status has that id");
  // Keeps the compiler from dropping the decoding of a row that nothing else uses.
  benchmark::DoNotOptimize(Read(row, 0));
}

void SameWorkPostgres::ReadByNumber(const std::string& number) {
  Pipeline pipeline(*this);
  const Opening access = SendOpening(pipeline, false);
  const std::size_t read = pipeline.Send("by_number", {number.c_str()});
  const Answers answers = pipeline.Sync();
  CheckOpening(answers, access, kReadRight);
  const PGresult* row = Ok(answers[read]);
  if (PQntuples(row) != 1) Refuse("no status has that code");
  benchmark::DoNotOptimize(Read(row, 0));
}

std::int64_t SameWorkPostgres::ReadAll() {
  Pipeline pipeline(*this);
  const Opening access = SendOpening(pipeline, false);
  const std::size_t read = pipeline.Send("all", {});
  const Answers answers = pipeline.Sync();
  CheckOpening(answers, access, kReadRight);
  const PGresult* rows = Ok(answers[read]);
  const int count = PQntuples(rows);
  // Every row is decoded, although only the count is returned.
  for (int row = 0; row < count; ++row) benchmark::DoNotOptimize(Read(rows, row));
  return count;
}

// Sends the insert along with its checks and decides afterwards whether it may stay. COMMIT must
// not be in this pipeline, or the insert would be permanent before the checks are read;
// FinishLogEntry sends it.
std::int32_t SameWorkPostgres::CreateLeaf(const NewStatus& status) {
  CheckWidths(status.number, status.name);
  const std::string parent = ParentNumberOf(status.number);
  const std::string depreciates = std::to_string(status.depreciates);
  const std::string short_number = LastSegmentOf(status.number);
  const std::string description = kCreatedText + status.number + "-" + status.name;
  Transaction transaction(*this);
  Answers answers;
  Opening access;
  std::size_t place_at = 0, insert = 0, log = 0;
  {
    Pipeline pipeline(*this);
    access = SendOpening(pipeline, true);
    place_at = SendPlace(pipeline, status.number, "Base", "AutoNumbers");
    // A top-level code has no parent row to select from, so insert_child would insert nothing for
    // it.
    insert = parent.empty()
                 ? pipeline.Send("insert_top", {status.number.c_str(), status.name.c_str(),
                                                depreciates.c_str(), short_number.c_str()})
                 : pipeline.Send("insert_child",
                                 {status.number.c_str(), status.name.c_str(), depreciates.c_str(),
                                  short_number.c_str(), parent.c_str()});
    if (!parent.empty()) pipeline.Send("flag_parent", {parent.c_str()});
    log = SendLogEntry(pipeline, description);
    answers = pipeline.Sync();
  }
  // The answers are judged in this order so that a refusal comes before the insert's own outcome.
  // A missing parent, for which insert_child returns no row, is refused before the id is read from
  // row 0.
  CheckOpening(answers, access, kCreateRight);
  const NewCodePlace place = ReadPlace(Ok(answers[place_at]), !parent.empty());
  place.RefuseIfBad();
  // Off, the component would take the key from t_KeyNumber; the bench's
  // databases number by identity, as the schema sets them up.
  if (!place.setting_on) Refuse("the database takes keys from t_KeyNumber");
  // Covers flag_parent, whose answer lies between the insert's and the log entry's. For a
  // top-level code the range is empty.
  for (std::size_t i = insert + 1; i < log; ++i) Ok(answers[i]);
  const std::int32_t id = PgInt(Ok(answers[insert]), 0, 0);
  FinishLogEntry(answers, log, false, transaction);
  return id;
}

// Takes two pipelines, because the reflagging and the log text need the code, name and parent id
// that the first one reads. The server runs delete_check before the delete, so the check still
// sees the row.
void SameWorkPostgres::DeleteLeaf(std::int32_t id) {
  const std::string key = std::to_string(id);
  Transaction transaction(*this);
  Answers answers;
  Opening access;
  std::size_t check = 0, removal = 0;
  {
    Pipeline pipeline(*this);
    access = SendOpening(pipeline, true);
    check = pipeline.Send("delete_check", {key.c_str()});
    removal = pipeline.Send("delete", {key.c_str()});
    answers = pipeline.Sync();
  }
  CheckOpening(answers, access, kDeleteRight);
  const PGresult* row = Ok(answers[check]);
  if (PQntuples(row) != 1) Refuse("no status has that id");
  if (PgBool(row, 0, 3)) Refuse("a card uses the status");
  if (PgBool(row, 0, 4)) Refuse("a card's state uses the status");
  if (PgBool(row, 0, 5)) Refuse("statuses lie beneath it");
  // Looked at after the refusals, so that a status in use is reported with its reason.
  Ok(answers[removal]);
  const std::string number(PgText(row, 0, 0));
  const std::string parent_id = std::to_string(PgInt(row, 0, 2));
  const std::string parent_number = ParentNumberOf(number);
  // For a deleted "1.2.3" the parent is "1.2" and the range runs from "1.2." up to "1.2/".
  const std::string low = parent_number + ".";
  const std::string high = parent_number + "/";
  Pipeline pipeline(*this);
  if (!parent_number.empty())
    pipeline.Send("reflag_parent", {parent_id.c_str(), low.c_str(), high.c_str()});
  const std::size_t log =
      SendLogEntry(pipeline, kDeletedText + number + "-" + std::string(PgText(row, 0, 1)));
  // The checks have passed, so COMMIT can travel with the writes. If one of them fails, the server
  // skips COMMIT and the rollback still applies.
  pipeline.Send("commit", {});
  const Answers ending = pipeline.Sync();
  // The savepoint's index equals the number of statements sent before it, here 0 or 1.
  for (std::size_t i = 0; i < log; ++i) Ok(ending[i]);
  FinishLogEntry(ending, log, true, transaction);
}

// The row's own code goes along as the wanted one. If the table holds a different code, Update
// moves the status to this one.
void SameWorkPostgres::Rename(const TreeRow& row, const std::string& name) {
  Update(row.id, row.number, name, row.whether_depr);
}

void SameWorkPostgres::Move(const TreeRow& node, const std::string& /*from*/,
                            const std::string& to) {
  Update(node.id, to, node.name, node.whether_depr);
}

// Whether the code changes is known only from the row, so the first
// pipeline carries what either case needs: the checks of the new code (one
// statement) and the rename, which leaves the row alone when the code is to
// change.
void SameWorkPostgres::Update(std::int32_t id, const std::string& number, const std::string& name,
                              std::int32_t depreciates) {
  CheckWidths(number, name);
  const std::string key = std::to_string(id);
  const std::string depreciation = std::to_string(depreciates);
  Transaction transaction(*this);
  Answers answers;
  Opening access;
  std::size_t current = 0, place_at = 0, rename = 0;
  {
    Pipeline pipeline(*this);
    access = SendOpening(pipeline, true);
    current = pipeline.Send("current", {key.c_str()});
    place_at = SendPlace(pipeline, number, "FA", "ChangeBaseDataNumber");
    rename =
        pipeline.Send("rename", {name.c_str(), depreciation.c_str(), key.c_str(), number.c_str()});
    answers = pipeline.Sync();
  }
  CheckOpening(answers, access, kModifyRight);
  const PGresult* row = Ok(answers[current]);
  if (PQntuples(row) != 1) Refuse("no status has that id");
  const std::string from(PgText(row, 0, 0));
  // Both values were read before the rename in the same pipeline, so the entry names the status as
  // it was.
  const std::string description = kModifiedText + from + "-" + std::string(PgText(row, 0, 1));
  // The place answer is ignored in this case: with an unchanged code that check finds the status
  // itself and reports the code as taken.
  if (from == number) {
    Ok(answers[rename]);
    return FinishRename(description, transaction);
  }
  const NewCodePlace place = ReadPlace(Ok(answers[place_at]), !ParentNumberOf(number).empty());
  if (!place.setting_on) Refuse("codes may not change");
  place.RefuseIfBad(id);
  if (IsBeneath(number, from)) Refuse("the new code lies beneath the old one");
  const std::string start = std::to_string(from.size() + 1);
  // One shift fits the whole subtree. Moving a status from level 2 under a parent at level 2 gives
  // 2 + 1 - 2 = 1; moving it to the top finds parent_level 0 and gives 0 + 1 - 2 = -1.
  const std::string level_change = std::to_string(place.parent_level + 1 - PgInt(row, 0, 2));
  const std::string low = from + ".";
  const std::string high = from + "/";
  const std::string short_number = LastSegmentOf(number);
  Pipeline pipeline(*this);
  pipeline.Send("move", {number.c_str(), start.c_str(), level_change.c_str(), from.c_str(),
                         low.c_str(), high.c_str()});
  pipeline.Send("node", {name.c_str(), depreciation.c_str(), short_number.c_str(), key.c_str()});
  // The repairs work from the new codes, so they must follow the move and keep this order.
  for (const char* repair : {"repair_top", "repair_parent", "repair_leaf"})
    pipeline.Send(repair, {});
  const std::size_t log = SendLogEntry(pipeline, description);
  pipeline.Send("commit", {});
  const Answers ending = pipeline.Sync();
  for (std::size_t i = 0; i < log; ++i) Ok(ending[i]);
  FinishLogEntry(ending, log, true, transaction);
}

// The caller has already checked the rename's answer. The savepoint is the first statement here,
// so log is 0.
void SameWorkPostgres::FinishRename(const std::string& description, Transaction& transaction) {
  Pipeline pipeline(*this);
  const std::size_t log = SendLogEntry(pipeline, description);
  pipeline.Send("commit", {});
  FinishLogEntry(pipeline.Sync(), log, true, transaction);
}

// Must send first in its pipeline, because CheckOpening starts at answer 0. A read has access at 0
// and end at 1; a change has BEGIN at 0, access at 1, the lock at 2 and end at 3.
SameWorkPostgres::Opening SameWorkPostgres::SendOpening(Pipeline& pipeline, bool changing) const {
  Opening opening;
  if (changing) pipeline.Send("begin", {});
  opening.access =
      pipeline.Send("access", {user_.c_str(), subsystem_.c_str(), object_type_.c_str()});
  opening.end = changing ? pipeline.Send("lock", {}) + 1 : opening.access + 1;
  return opening;
}

std::size_t SameWorkPostgres::SendPlace(Pipeline& pipeline, const std::string& number,
                                        const char* category, const char* key) const {
  const std::string parent = ParentNumberOf(number);
  return pipeline.Send("place", {number.c_str(), parent.c_str(), category, key});
}

// The three answers lie side by side from the returned index on: savepoint, insert, release.
// FinishLogEntry counts on that order, and on COMMIT coming right after them if it was sent.
std::size_t SameWorkPostgres::SendLogEntry(Pipeline& pipeline,
                                           const std::string& description) const {
  const std::size_t savepoint = pipeline.Send("savepoint", {});
  pipeline.Send("log", {user_.c_str(), kLogCode, log_kind_.c_str(), description.c_str(),
                        caller_.machine_name.c_str(), caller_.ip_address.c_str(),
                        caller_.logged_descriptor.c_str()});
  pipeline.Send("release", {});
  return savepoint;
}

void SameWorkPostgres::CheckOpening(const Answers& answers, const Opening& opening,
                                    std::int32_t right) {
  // A failed BEGIN is raised first, as the answers after it would only say that their statements
  // were not run.
  for (std::size_t i = 0; i < opening.access; ++i) Ok(answers[i]);
  const PGresult* rights = Ok(answers[opening.access]);
  if (PQntuples(rights) != 1) Refuse("the user holds no rights");
  // Every bit of the right must be held: for right 4, rights 5 pass (5 & 4 = 4) and rights 3 do
  // not (3 & 4 = 0).
  if ((PgInt(rights, 0, 0) & right) != right) Refuse("the user lacks the right");
  for (std::size_t i = opening.access + 1; i < opening.end; ++i) Ok(answers[i]);
}

// Columns are read as the place statement lists them, with the setting last. Its left join returns
// a row even when no parent matches; the parent id is then null and the parent fields keep their
// defaults, level 0 among them.
NewCodePlace SameWorkPostgres::ReadPlace(const PGresult* answer, bool has_parent) {
  NewCodePlace place;
  place.setting_on = IsOn(PgText(answer, 0, 5));
  place.taken = PgBool(answer, 0, 0);
  place.has_parent = has_parent;
  if (PQgetisnull(answer, 0, 1) == 0) {
    place.parent_id = PgInt(answer, 0, 1);
    place.parent_level = PgInt(answer, 0, 2);
    place.parent_on_card = PgBool(answer, 0, 3);
    place.parent_on_balance_card = PgBool(answer, 0, 4);
  }
  return place;
}

void SameWorkPostgres::FinishLogEntry(const Answers& answers, std::size_t log_at, bool commit_sent,
                                      Transaction& transaction) {
  Ok(answers[log_at]);
  // Not passed to Ok, because a failed entry must not fail the call.
  const bool logged = PgSucceeded(answers[log_at + 1].get());
  if (logged) {
    Ok(answers[log_at + 2]);
    if (commit_sent) {
      Ok(answers[log_at + 3]);
      // The rollback is given up only after COMMIT's answer has been checked.
      transaction.Committed();
      return;
    }
  }
  Pipeline pipeline(*this);
  // After a failed insert the server has skipped the release and any COMMIT sent behind it, so the
  // transaction is open but refuses ordinary statements. Going back to the savepoint makes it
  // usable again, with the call's work intact, and COMMIT is sent anew.
  if (!logged) {
    pipeline.Send("undo_log", {});
    pipeline.Send("release", {});
  }
  pipeline.Send("commit", {});
  for (const PgResult& answer : pipeline.Sync()) Ok(answer);
  transaction.Committed();
}

// Gives one line per entry, its seven columns divided by '|', in id order. The entry after_id
// itself is left out, so a LastLogId taken before a call leads to the entries written since.
// Results come as text and the round trip is not counted.
std::string SameWorkPostgres::LogSince(std::int64_t after_id) {
  const std::string after = std::to_string(after_id);
  const char* parameters[] = {after.c_str()};
  const std::string sql = std::string(kSelectLogColumns) + "WHERE FID > $1 ORDER BY FID";
  const PgResult rows = PgCheck(
      connection_.get(),
      PQexecParams(connection_.get(), sql.c_str(), 1, nullptr, parameters, nullptr, nullptr, 0));
  std::string lines;
  for (int row = 0; row < PQntuples(rows.get()); ++row) {
    for (int column = 0; column < 7; ++column) {
      lines.append(PgText(rows.get(), row, column)).append(column < 6 ? "|" : "\n");
    }
  }
  return lines;
}

std::int64_t SameWorkPostgres::LastLogId() {
  // An empty log yields 0 through coalesce, where a null would leave stoll nothing to parse.
  const PgResult rows =
      PgCheck(connection_.get(),
              PQexec(connection_.get(), "SELECT coalesce(max(FID), 0) FROM t_OperationLog"));
  return std::stoll(PQgetvalue(rows.get(), 0, 0));
}

std::int64_t SameWorkPostgres::LogCount() {
  const PgResult rows =
      PgCheck(connection_.get(), PQexec(connection_.get(), "SELECT count(*) FROM t_OperationLog"));
  return std::stoll(PQgetvalue(rows.get(), 0, 0));
}

void SameWorkPostgres::ClearLog() {
  // One statement, so both tables are emptied or neither is.
  PgExec(connection_.get(), "TRUNCATE t_OperationLog, t_FAStatusHistory");
}

}  // namespace fa::bench
