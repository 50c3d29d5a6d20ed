/*
 * Turns command-line arguments into a RelayOptions and writes the usage text, both from one table
 * of options. Each row pairs a name and help text with a function that checks and stores a value
 * and one that prints the default, so a new row reaches the parser and the help together. Parsing
 * starts from the defaults, applies the arguments from left to right and stops at the first bad
 * one. The rule that ties the certificate to its key is checked only after the last argument.
 */
#include "relay/options.h"

#include <charconv>
#include <functional>

namespace quatrane::relay {

namespace {

// Accepts the text only when the whole of it is a number within the bounds, both included. On
// failure out keeps its old value.
template <class T>
bool read_number(const std::string& text, T& out, T least, T most) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text or a leading space or plus sign gives an error code, and so does a number too
  // big for T, such as 70000 for a 16-bit port. Comparing end with the end of the text refuses
  // leftovers, as in "80x".
  if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return false;
  }
  out = value;
  return true;
}

// Takes 1 ms up to 365 days, so a timeout cannot be switched off with 0. The upper bound is
// 31536000000, too big for 32 bits, hence the long long arithmetic.
bool read_millis(const std::string& text, std::chrono::milliseconds& out) {
  long long ms = 0;
  if (!read_number<long long>(text, ms, 1, 365LL * 24 * 3600 * 1000)) return false;
  out = std::chrono::milliseconds(ms);
  return true;
}

// One row of the table. A flag has neither value_name nor apply; a row with a value needs both, as
// the parser tells flags by the null apply and the help prints value_name.
struct Option {
  const char* name;
  const char* value_name;
  const char* help;
  std::function<bool(RelayOptions&, const std::string&)> apply;  // null: a flag
  // Called with a default-constructed RelayOptions. The rate and burst rows cast to a whole
  // number, so the help shows 100 and not 100.000000.
  std::function<std::string(const RelayOptions&)> shown_default;
};

std::string ms_text(std::chrono::milliseconds ms) {
  return std::to_string(ms.count());
}

const std::vector<Option>& option_table() {
  using O = RelayOptions;
  // Built on the first call and kept until the program ends, so references to its rows stay valid.
  // In the text options, the comma expression stores the value and yields true, and an empty value
  // is refused before anything is stored.
  static const std::vector<Option> table = {
      {"--bind", "ADDR", "address to listen on",
       [](O& o, const std::string& v) { return !v.empty() && (o.bind = v, true); },
       [](const O& o) { return o.bind; }},
      {"--port", "N", "port to listen on; 0 picks a free one and prints it",
       [](O& o, const std::string& v) { return read_number<std::uint16_t>(v, o.port, 0, 65535); },
       [](const O& o) { return std::to_string(o.port); }},
      {"--cert", "FILE", "PEM certificate chain: serve wss and https (needs --key)",
       [](O& o, const std::string& v) { return !v.empty() && (o.cert_file = v, true); },
       [](const O&) { return std::string("none"); }},
      {"--key", "FILE", "PEM private key of the certificate",
       [](O& o, const std::string& v) { return !v.empty() && (o.key_file = v, true); },
       [](const O&) { return std::string("none"); }},
      {"--threads", "N", "I/O threads",
       [](O& o, const std::string& v) { return read_number(v, o.threads, 1, 256); },
       [](const O& o) { return std::to_string(o.threads); }},
      {"--trust-proxy", nullptr,
       "behind a TLS-terminating proxy: the client address is the last X-Forwarded-For entry",
       nullptr, [](const O&) { return std::string("off"); }},
      {"--max-message-bytes", "N", "a bigger message closes the connection",
       [](O& o, const std::string& v) {
         // The type is spelled out because the field and the two bounds have different types, from
         // which T could not be deduced. The range is 16 bytes to 1 GiB.
         return read_number<std::size_t>(v, o.limits.max_message_bytes, 16, 1ULL << 30);
       },
       [](const O& o) { return std::to_string(o.limits.max_message_bytes); }},
      {"--max-send-queue-bytes", "N", "a client this far behind in reading is dropped",
       [](O& o, const std::string& v) {
         // The upper bound is 16 GiB; the shift needs a 64-bit operand, as 1 << 34 does not fit an
         // int.
         return read_number<std::size_t>(v, o.limits.max_send_queue_bytes, 1, 1ULL << 34);
       },
       [](const O& o) { return std::to_string(o.limits.max_send_queue_bytes); }},
      {"--max-connections-per-address", "N", "open connections from one client address",
       [](O& o, const std::string& v) {
         return read_number<std::size_t>(v, o.limits.max_connections_per_address, 1, 1 << 24);
       },
       [](const O& o) { return std::to_string(o.limits.max_connections_per_address); }},
      {"--max-connections", "N", "open connections in all",
       [](O& o, const std::string& v) {
         return read_number<std::size_t>(v, o.limits.max_connections, 1, 1 << 24);
       },
       [](const O& o) { return std::to_string(o.limits.max_connections); }},
      {"--message-rate", "N", "messages a second one connection may send in the long run",
       [](O& o, const std::string& v) { return read_number(v, o.limits.message_rate, 0.001, 1e9); },
       [](const O& o) { return std::to_string(static_cast<long long>(o.limits.message_rate)); }},
      {"--message-burst", "N", "messages one connection may send at once",
       [](O& o, const std::string& v) { return read_number(v, o.limits.message_burst, 1.0, 1e9); },
       [](const O& o) { return std::to_string(static_cast<long long>(o.limits.message_burst)); }},
      {"--password-attempts", "N", "failed password tries per address and window",
       [](O& o, const std::string& v) {
         // The field and both bounds are int here, so T is deduced. The most accepted is 16777216.
         return read_number(v, o.limits.password_attempts, 1, 1 << 24);
       },
       [](const O& o) { return std::to_string(o.limits.password_attempts); }},
      {"--password-window-ms", "MS", "window of the failed password tries",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.password_window); },
       [](const O& o) { return ms_text(o.limits.password_window); }},
      {"--password-lockout-ms", "MS", "how long /join answers 429 after too many tries",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.password_lockout); },
       [](const O& o) { return ms_text(o.limits.password_lockout); }},
      {"--request-timeout-ms", "MS", "an unanswered request to join is declined",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.request_timeout); },
       [](const O& o) { return ms_text(o.limits.request_timeout); }},
      {"--away-time-ms", "MS", "a member whose lobby dropped keeps its seat this long",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.away_time); },
       [](const O& o) { return ms_text(o.limits.away_time); }},
      {"--idle-timeout-ms", "MS", "a connection silent this long is dropped (pinged at half)",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.idle_timeout); },
       [](const O& o) { return ms_text(o.limits.idle_timeout); }},
      {"--opening-timeout-ms", "MS", "time a connection has for its first message",
       [](O& o, const std::string& v) { return read_millis(v, o.limits.opening_timeout); },
       [](const O& o) { return ms_text(o.limits.opening_timeout); }},
  };
  return table;
}

}  // namespace

std::optional<RelayOptions> parse_relay_args(const std::vector<std::string>& args,
                                             std::string* error) {
  RelayOptions options;
  // Lets each failure be a single return: it fills in the reason, if the caller wants one, and
  // gives the empty result.
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Option* found = nullptr;
    for (const auto& option : option_table()) {
      // Names must match exactly, so "--port=80" is unknown; the value has to be a separate
      // argument.
      if (args[i] == option.name) found = &option;
    }
    if (!found) return fail("unknown option " + args[i]);
    // This branch does not look at the name: a second row without apply would also set trust_proxy
    // and needs its own handling here.
    if (!found->apply) {  // the one flag
      options.trust_proxy = true;
      continue;
    }
    if (i + 1 >= args.size()) return fail(args[i] + " needs a value");
    // A repeated option is simply applied again, so with "--port 1 --port 2" the later value
    // stays.
    if (!found->apply(options, args[i + 1])) {
      return fail("bad value for " + args[i] + ": " + args[i + 1]);
    }
    // Steps over the value just used, so it is not read as an option name.
    ++i;
  }
  // True when exactly one of the two is given. Checking after the loop lets them come in either
  // order.
  if (options.cert_file.empty() != options.key_file.empty()) {
    return fail("--cert and --key go together");
  }
  return options;
}

std::string relay_usage() {
  // The defaults shown come from the same initial values the parser starts with, so a changed
  // default reaches the help by itself.
  const RelayOptions defaults;
  std::string text = "usage: quatrane-relay [options]\n";
  for (const auto& option : option_table()) {
    std::string head = std::string("  ") + option.name;
    if (option.value_name) head += std::string(" ") + option.value_name;
    // Pads short heads so that their help texts line up: "  --port N" has 10 characters and gets
    // 22 spaces.
    if (head.size() < 32) head.append(32 - head.size(), ' ');
    text += head + option.help + " (default " + option.shown_default(defaults) + ")\n";
  }
  return text;
}

}  // namespace quatrane::relay
