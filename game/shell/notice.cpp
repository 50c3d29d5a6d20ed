/*
 * Keeps one text and the time at which it stops showing.
 */
#include "game/shell/notice.h"

#include <cmath>

namespace quatrane::shell {

void show_game_notice(NoticeState& state, std::string text, std::int64_t now_ms, double seconds) {
  state.game_notice = std::move(text);
  // Shown at 10000 for 4.0 seconds, a notice ends at 14000 and is already hidden then.
  state.game_notice_until = now_ms + static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

bool notice_visible(const NoticeState& state, std::int64_t now_ms) {
  return !state.game_notice.empty() && now_ms < state.game_notice_until;
}

}  // namespace quatrane::shell
