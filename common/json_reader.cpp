/*
 * Parses text in two passes so that depth is known before memory is spent on a tree. The first
 * pass walks the text with a DepthCounter, which only counts open arrays and objects; the second
 * builds the value and turns the library's exceptions into nullopt and a message. Both public
 * parse functions share one template and differ only in the tree type.
 */
#include "common/json_reader.h"

namespace quatrane::common {

namespace {

// Counts nesting while the SAX parser walks the text (the SAX walk keeps its
// own stack, so it does not recurse) and stops it once too deep.
class DepthCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCounter(int max_depth) : max_depth_(max_depth) {}
  bool too_deep() const { return too_deep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Ends the walk but leaves too_deep_ unset, so malformed text passes the depth check and gets
  // its message from the real parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Returning false makes the parser stop at once. With a limit of 2, the third bracket of [[[
  // raises depth_ to 3 and ends the walk there.
  bool enter() {
    if (++depth_ > max_depth_) {
      too_deep_ = true;
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int max_depth_;
  int depth_ = 0;
  bool too_deep_ = false;
};

template <typename Json>
std::optional<Json> parse_limited(std::string_view text, std::string* error) {
  if (!json_depth_within(text, MAX_JSON_DEPTH)) {
    if (error) *error = "nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
    return std::nullopt;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace

bool json_depth_within(std::string_view text, int max_depth) {
  DepthCounter counter(max_depth);
  // The return value is false for bad syntax as well as for excess depth, so the answer is taken
  // from the counter's flag instead.
  nlohmann::json::sax_parse(text.begin(), text.end(), &counter,
                            nlohmann::json::input_format_t::json,
                            /*strict=*/true);
  return !counter.too_deep();
}

std::optional<nlohmann::ordered_json> parse_json_ordered(std::string_view text,
                                                         std::string* error) {
  return parse_limited<nlohmann::ordered_json>(text, error);
}

std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error) {
  return parse_limited<nlohmann::json>(text, error);
}

}  // namespace quatrane::common
