/*
 * Collects per-frame times and turns a full window into one line of text. FrameStats::add gathers
 * the samples, hands the vectors to summarize_frames and passes the result to
 * format_frame_summary, then starts again empty. Nothing is collected while it is disabled.
 */
#include "game/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quatrane::game {

namespace {
// Sorts the caller's vector in place, which summarize_frames relies on afterwards. The vector must
// not be empty; times 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
double median_of(std::vector<double>& t) {
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  return (n % 2 == 1) ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2.0;
}
}  // namespace

FrameSummary summarize_frames(std::vector<double> t, std::vector<double> present) {
  FrameSummary s;
  if (!present.empty()) s.present_median_ms = median_of(present);
  s.frames = t.size();
  if (t.empty()) return s;
  s.median_ms = median_of(t);
  const std::size_t n = t.size();
  // Nearest rank: the smallest time that at least 99 % of frames do not exceed.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  // For 600 frames the rank is 594, so this reads index 593 of the sorted times.
  s.p99_ms = t[std::max<std::size_t>(rank, 1) - 1];
  s.max_ms = t.back();
  return s;
}

std::string format_frame_summary(const FrameSummary& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "FRAME STATS: %zu frames, median %.2f ms, p99 %.2f ms, max %.2f ms"
                " (present median %.2f ms)",
                s.frames, s.median_ms, s.p99_ms, s.max_ms, s.present_median_ms);
  return buf;
}

std::optional<std::string> FrameStats::add(double work_ms, double present_ms, bool animating) {
  if (!enabled_) return std::nullopt;
  times_.push_back(work_ms);
  present_.push_back(present_ms);
  if (animating) animating_.push_back(work_ms);
  if (times_.size() < FRAME_STATS_WINDOW) return std::nullopt;
  auto line = format_frame_summary(summarize_frames(std::move(times_), std::move(present_)));
  // A moved-from vector has no guaranteed contents, so clearing it makes the next window start at
  // zero.
  times_.clear();
  present_.clear();
  if (!animating_.empty()) {
    const FrameSummary a = summarize_frames(std::move(animating_));
    char buf[128];
    std::snprintf(buf, sizeof buf, "; while a move slides: %zu frames, median %.2f ms, p99 %.2f ms",
                  a.frames, a.median_ms, a.p99_ms);
    line += buf;
    animating_.clear();
  }
  return line;
}

}  // namespace quatrane::game
