#include "game/text_fit.h"

#include <vector>

namespace quatrane::game {

namespace {

// Byte offsets where the UTF-8 characters of the text begin, plus its end.
std::vector<std::size_t> character_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string elide_middle(std::string_view text, int max_width, const TextWidth& width_of) {
  if (width_of(text) <= max_width) return std::string(text);
  const std::vector<std::size_t> starts = character_starts(text);
  const int count = static_cast<int>(starts.size()) - 1;
  auto shortened = [&](int keep) {
    const int head = (keep + 1) / 2;
    const int tail = keep - head;
    std::string out(text.substr(0, starts[head]));
    out += ELLIPSIS;
    out += text.substr(starts[count - tail]);
    return out;
  };
  // The widest that fits: widths grow with the number of characters kept.
  int lo = 0, hi = count - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (width_of(shortened(mid)) <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return shortened(lo);
}

}  // namespace quatrane::game
