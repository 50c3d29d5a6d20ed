// quatrane-relay: the internet relay that joins the players of a session.
// See README.md ("Running a relay") and `quatrane-relay --help`.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/log.h"
#include "relay/relay.h"

int main(int argc, char** argv) {
  using namespace quatrane;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(relay::relay_usage().c_str(), stdout);
      return 0;
    }
  }
  std::string error;
  const auto options = relay::parse_relay_args(args, &error);
  if (!options) {
    std::fprintf(stderr, "quatrane-relay: %s\n%s", error.c_str(), relay::relay_usage().c_str());
    return 2;
  }

  // Signals are taken before any thread starts, so they all reach the waiter.
  boost::asio::io_context signals_io;
  boost::asio::signal_set signals(signals_io, SIGINT, SIGTERM);
  std::signal(SIGPIPE, SIG_IGN);

  relay::Relay server(*options);
  if (!server.start(&error)) {
    common::log(common::SERVER, "Relay cannot start: " + error);
    return 1;
  }
  const std::string scheme = server.secure() ? "wss" : "ws";
  common::log(common::SERVER, "Relay listening on " + scheme + "://" + options->bind + ":" +
                                  std::to_string(server.port()) + " with " +
                                  std::to_string(options->threads) + " thread(s).");
  // The bare port on a line of its own, for scripts that start it on --port 0.
  std::printf("PORT %u\n", unsigned(server.port()));
  std::fflush(stdout);

  signals.async_wait([](const boost::system::error_code&, int) {});
  signals_io.run();
  common::log(common::SERVER, "Relay stopping.");
  server.stop();
  common::log(common::SERVER, "Relay stopped.");
  return 0;
}
