// History entries as a CSV file, for an auditor's spreadsheet.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <vector>

#include "usecases/StatusHistory.h"

namespace fa {

class HistoryCsv {
 public:
  // Told how many entries are written of how many.
  using Progress = std::function<void(std::size_t done, std::size_t total)>;

  // A header line, then a line per entry: change, at, user, action, FID,
  // FNumber, machine, ip, and for each column of StatusHistory::kColumns
  // its value before and after the change (empty where the entry does not
  // cover it or the value is null). Codes and formula-like texts are kept
  // as text. Raises ComError kErrFail from "HistoryCsv" when `out` fails.
  static void Write(const std::vector<HistoryEntry>& entries, std::ostream& out,
                    const Progress& progress = {});
};

}  // namespace fa
