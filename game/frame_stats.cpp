#include "game/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quatrane::game {

FrameSummary summarize_frames(std::vector<double> t) {
  FrameSummary s;
  s.frames = t.size();
  if (t.empty()) return s;
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  s.median_ms = (n % 2 == 1) ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2.0;
  // Nearest rank: the smallest time that at least 99 % of frames do not exceed.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  s.p99_ms = t[std::max<std::size_t>(rank, 1) - 1];
  s.max_ms = t.back();
  return s;
}

std::string format_frame_summary(const FrameSummary& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "FRAME STATS: %zu frames, median %.2f ms, p99 %.2f ms, max %.2f ms",
                s.frames, s.median_ms, s.p99_ms, s.max_ms);
  return buf;
}

std::optional<std::string> FrameStats::add(double work_ms) {
  if (!enabled_) return std::nullopt;
  times_.push_back(work_ms);
  if (times_.size() < FRAME_STATS_WINDOW) return std::nullopt;
  auto line = format_frame_summary(summarize_frames(std::move(times_)));
  times_.clear();
  return line;
}

}  // namespace quatrane::game
