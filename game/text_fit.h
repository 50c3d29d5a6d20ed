// Fitting a text into a width: long file names keep their start and their
// end, with "…" in the middle.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quatrane::game {

inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // "…"

using TextWidth = std::function<int(std::string_view text)>;

// The text itself when it is no wider than max_width; otherwise as many of
// its characters as fit, half from the start and half from the end, around
// "…". Never cuts a UTF-8 character; "…" alone when nothing else fits.
std::string elide_middle(std::string_view text, int max_width, const TextWidth& width_of);

}  // namespace quatrane::game
