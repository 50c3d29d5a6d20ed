// The game notice: a short text in the middle of the window for a few
// seconds. The presentation draws it while notice_visible() holds.
#pragma once

#include <cstdint>
#include <string>

namespace quatrane::shell {

inline constexpr double NOTICE_SECONDS = 4.0;

struct NoticeState {
  std::string game_notice;
  std::int64_t game_notice_until = 0;  // frame-clock milliseconds
};

// A new notice replaces the old one at once.
void show_game_notice(NoticeState& state, std::string text, std::int64_t now_ms,
                      double seconds = NOTICE_SECONDS);

bool notice_visible(const NoticeState& state, std::int64_t now_ms);

}  // namespace quatrane::shell
