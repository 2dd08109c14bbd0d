// The checks that end a stress run, shared by the in-library writers and
// the clients of the network service: the rows, the tree and the operation
// log must tell one story.
#pragma once

#include <vector>

#include "StressRecord.h"
#include "TestDatabases.h"

namespace fa::test {

// The length of a stress run: FASTATUS_STRESS_SECONDS seconds, 3 unless set.
double StressSeconds();

// The id of the last operation log entry (0 when there is none); a run's
// entries are those after it.
int LastOperationLogId(const TestDatabase& db);

// Adds a test failure for each way the database and `all`, the merged
// record of every writer, disagree: every call that reported success must
// be there exactly once, in an order in which each call saw what the one
// before it wrote. `initial` are the rows written before the run, whose
// log entries end at `first_log`. Every name written must be unique and
// hold no '-'.
void ExpectOneStory(const TestDatabase& db, const std::vector<StressRecord::Write>& initial,
                    int first_log, const StressRecord& all);

}  // namespace fa::test
