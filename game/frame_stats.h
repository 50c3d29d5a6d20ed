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
  double present_median_ms = 0.0;  // the present_frame share of the median frame
  double p99_ms = 0.0;
  double max_ms = 0.0;
  std::size_t frames = 0;
};

// Median and 99th percentile (nearest rank) of a set of times; the median of
// the present times when given.
FrameSummary summarize_frames(std::vector<double> times_ms, std::vector<double> present_ms = {});

std::string format_frame_summary(const FrameSummary& s);

class FrameStats {
 public:
  explicit FrameStats(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

  // Adds one frame; returns the summary line when a window of frames is full.
  // Frames drawn while a move slides are also summarised on their own.
  std::optional<std::string> add(double work_ms, double present_ms = 0.0, bool animating = false);

 private:
  bool enabled_;
  std::vector<double> times_;
  std::vector<double> present_;
  std::vector<double> animating_;
};

}  // namespace quatrane::game
