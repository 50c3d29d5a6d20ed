/*
 * Builds a link over the session's shell and records, hands it to the session, and installs the
 * send hooks before the connection opens.
 */
#include "game/net/session_link.h"

namespace quatrane::net {

SessionLink::SessionLink(shell::GameSession& session, ConnectionOptions options, LineSink observer)
    : host_(session.shell(), session.records()),
      link_(host_, std::move(observer), std::move(options)) {}

SessionLink& start_network_link(shell::GameSession& session, ConnectionOptions options) {
  auto owned = std::make_unique<SessionLink>(session, std::move(options));
  // Taken before the move empties owned; the heap object stays where it is.
  SessionLink& link = *owned;
  session.set_network_link(std::move(owned));
  install_link_hooks(session.shell(), session.records(), link.link());
  link.link().start();
  return link;
}

}  // namespace quatrane::net
