// How far a long command has come, as a bar redrawn in place on a terminal.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace fa::cli {

class ProgressBar {
 public:
  // Work of fewer steps than this ends before a bar would help.
  static constexpr std::size_t kLeastSteps = 500;

  // A bar headed `label` on `out`, drawn only when `enabled` (the caller
  // tells whether `out` is a terminal: the bar's carriage returns would
  // litter a file or a pipe).
  ProgressBar(std::ostream& out, bool enabled, std::string label);
  // Clears the bar's line when it was drawn, so that what follows starts
  // on a clean line.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Shows `done` of `total` steps; redraws only when the shown percentage
  // changes, and never for a total below kLeastSteps.
  void Update(std::size_t done, std::size_t total);

 private:
  std::ostream& out_;
  bool enabled_;
  std::string label_;
  int shown_ = -1;  // the percentage on the screen; -1 before the first draw
};

}  // namespace fa::cli
