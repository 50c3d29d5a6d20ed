// quatrane-tool lan-server [--port N] [--message-rate N] [--message-burst N]:
// a dedicated LAN session server for a LAN party. Runs headless until
// interrupted; its log lines go to stdout. Unlike the server inside a lobby it
// takes HOST from any address: the first HOST wins until that host leaves.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <string>

#include "common/log.h"
#include "lobby/server/server.h"
#include "tools/commands.h"

namespace quatrane::tool {

namespace {

bool parse_number(const std::string& text, unsigned long most, unsigned long& value) {
  if (text.empty() || text.size() > 7) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= most;
}

constexpr const char* USAGE =
    "usage: quatrane-tool lan-server [--port N] [--message-rate N] [--message-burst N]\n"
    "  --port N           0 to 65535, 0 = any free (default 5000)\n"
    "  --message-rate N   lines a second one connection may send on average (default 100,\n"
    "                     0 = no limit); --message-burst N lines at once (default 400)\n";

}  // namespace

int cmd_lan_server(const Args& args) {
  server::ServerOptions options;
  options.session.host_from_loopback_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    unsigned long value = 0;
    if (i + 1 < args.size()) {
      const std::string& flag = args[i];
      if (flag == "--port" && parse_number(args[i + 1], 65535, value)) {
        options.port = static_cast<std::uint16_t>(value);
        ++i;
        continue;
      }
      if (flag == "--message-rate" && parse_number(args[i + 1], 1000000, value)) {
        options.message_rate = static_cast<double>(value);
        ++i;
        continue;
      }
      if (flag == "--message-burst" && parse_number(args[i + 1], 1000000, value) && value > 0) {
        options.message_burst = static_cast<double>(value);
        ++i;
        continue;
      }
    }
    std::fprintf(stderr, "quatrane-tool lan-server: bad argument '%s'\n", args[i].c_str());
    std::fputs(USAGE, stderr);
    return 2;
  }

  // Interrupt (Ctrl+C) or terminate ends the server cleanly; the players see
  // their connections close, the host's lobby HOST_LEFT. The handlers go in
  // before the server announces its port: a signal sent as soon as someone
  // reads that line must not meet the default action and kill the process.
  boost::asio::io_context io;
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code&, int) {});

  server::ServerController controller(options);
  if (!controller.start()) {
    std::fprintf(stderr, "quatrane-tool lan-server: cannot listen on port %u\n",
                 unsigned(options.port));
    return 1;
  }
  io.run();
  common::log(common::SERVER, "Interrupted; stopping.");
  controller.stop();
  return 0;
}

}  // namespace quatrane::tool
