/*
 * Draws a one-line progress bar over itself with a carriage return, and wipes it when the object
 * is destroyed.
 */
#include "ProgressBar.h"

#include <ostream>

namespace fa::cli {

namespace {

constexpr int kWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::ostream& out, bool enabled, std::string label)
    : out_(out), enabled_(enabled), label_(std::move(label)) {}

ProgressBar::~ProgressBar() {
  // "\033[K" erases to the end of the line.
  if (shown_ >= 0) out_ << "\r\033[K" << std::flush;
}

void ProgressBar::Update(std::size_t done, std::size_t total) {
  if (!enabled_ || total < kLeastSteps) return;
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == shown_) return;
  shown_ = percent;
  // At 45 percent, 45 * 30 / 100 gives 13 filled cells and 17 blanks. done must not pass total.
  const int filled = percent * kWidth / 100;
  out_ << '\r' << label_ << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ')
       << "] " << percent << "% " << done << '/' << total << std::flush;
}

}  // namespace fa::cli
