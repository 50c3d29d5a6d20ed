/*
 * Searches each chunk for line feeds and joins the start of a line kept in buffer_ with the rest
 * from later chunks.
 */
#include "common/line_splitter.h"

namespace quatrane::common {

bool LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  if (overflowed_) return false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t cut = bytes.find('\n', start);
    const std::size_t end = cut == std::string_view::npos ? bytes.size() : cut;
    // Checked before copying, so buffer_ never outgrows the limit; lines completed earlier in this
    // call stay in the output.
    if (buffer_.size() + (end - start) > max_line_bytes_) {
      overflowed_ = true;
      buffer_.clear();
      return false;
    }
    if (cut == std::string_view::npos) {
      buffer_.append(bytes.substr(start));
      break;
    }
    if (buffer_.empty()) {
      if (end > start) lines.emplace_back(bytes.substr(start, end - start));
    } else {
      buffer_.append(bytes.substr(start, end - start));
      lines.push_back(std::move(buffer_));
      buffer_.clear();
    }
    start = cut + 1;
  }
  return true;
}

}  // namespace quatrane::common
