// Frame work time (events, drawing, present; not the cap's wait), summarised
// every 600 frames when QUATRANE_FRAME_STATS=1.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quatrane::game {

inline constexpr std::size_t FRAME_STATS_WINDOW = 600;

struct FrameSummary {
  double median_ms = 0.0;
  double p99_ms = 0.0;
  double max_ms = 0.0;
  std::size_t frames = 0;
};

// Median and 99th percentile (nearest rank) of a set of times.
FrameSummary summarize_frames(std::vector<double> times_ms);

std::string format_frame_summary(const FrameSummary& s);

class FrameStats {
 public:
  explicit FrameStats(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

  // Adds one frame; returns the summary line when a window of frames is full.
  std::optional<std::string> add(double work_ms);

 private:
  bool enabled_;
  std::vector<double> times_;
};

}  // namespace quatrane::game
