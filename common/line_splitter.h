// Cuts a byte stream into lines at each line feed. A partial line stays
// buffered until its line feed arrives, so neither a partial line nor a split
// UTF-8 character is ever handed out (0x0A never occurs inside a multi-byte
// character). Empty lines are skipped; the lines are otherwise unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quatrane::common {

// A game state of a long game is a few hundred KiB; anything past this is not
// a message of ours.
inline constexpr std::size_t MAX_LINE_BYTES = 1024 * 1024;

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line_bytes = MAX_LINE_BYTES)
      : max_line_bytes_(max_line_bytes) {}

  // Appends bytes and adds every complete non-empty line to `lines`, in order.
  // Returns false once a line (complete or not) is longer than the limit; the
  // splitter is then spent and the stream should be dropped.
  bool feed(std::string_view bytes, std::vector<std::string>& lines);

  // Bytes of the partial line held back.
  std::size_t pending() const { return buffer_.size(); }
  bool overflowed() const { return overflowed_; }

 private:
  std::size_t max_line_bytes_;
  std::string buffer_;
  bool overflowed_ = false;
};

}  // namespace quatrane::common
