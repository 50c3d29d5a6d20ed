// quatrane-tool lan-server [--port N]: a dedicated LAN session server for a
// LAN party. Runs headless until interrupted; its log lines go to stdout.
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

bool parse_port(const std::string& text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

int cmd_lan_server(const Args& args) {
  server::ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size() && parse_port(args[i + 1], options.port)) {
      ++i;
      continue;
    }
    std::fprintf(stderr, "quatrane-tool lan-server: bad argument '%s'\n", args[i].c_str());
    std::fputs("usage: quatrane-tool lan-server [--port N]   (N from 0 to 65535, 0 = any free)\n",
               stderr);
    return 2;
  }

  server::ServerController controller(options);
  if (!controller.start()) {
    std::fprintf(stderr, "quatrane-tool lan-server: cannot listen on port %u\n",
                 unsigned(options.port));
    return 1;
  }

  // Interrupt (Ctrl+C) or terminate ends the server cleanly; the players see
  // their connections close, the host's lobby HOST_LEFT.
  boost::asio::io_context io;
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code&, int) {});
  io.run();
  common::log(common::SERVER, "Interrupted; stopping.");
  controller.stop();
  return 0;
}

}  // namespace quatrane::tool
