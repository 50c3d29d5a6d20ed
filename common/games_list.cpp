// The relay's list of public games over HTTP or HTTPS (Boost.Beast). One
// time-out covers the whole request: resolving, connecting, the TLS
// handshake, writing and reading.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "common/json_reader.h"
#include "common/lobby_client.h"
#include "common/log.h"
#include "common/relay_address.h"

namespace quatrane::common {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// A list of a few hundred games is some tens of kilobytes.
constexpr std::size_t MAX_GAMES_BODY = 4 * 1024 * 1024;

struct HttpUrl {
  bool secure = false;
  std::string host;
  std::string port;
  std::string path;  // without a trailing slash
};

// Splits the address by hand and leaves host and port to parse_host_port. For https with
// h:8443/api/ after the scheme, the host is h, the port 8443 and the path /api. Another scheme, or
// none, gives nullopt.
std::optional<HttpUrl> parse_http_url(std::string_view text) {
  HttpUrl out;
  if (text.starts_with("https://")) {
    out.secure = true;
    text.remove_prefix(8);
  } else if (text.starts_with("http://")) {
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  if (slash != std::string_view::npos) out.path = std::string(text.substr(slash));
  while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
  const auto host_port = parse_host_port(authority);
  if (!host_port || authority.empty()) return std::nullopt;
  out.host = host_port->host;
  // HostPort keeps its default port when the text names none, so the text itself must tell whether
  // a port was given. A bracketed IPv6 address has colons of its own; there only "]:" marks a
  // port.
  const bool port_given =
      authority.find(':') != std::string_view::npos &&
      (authority.front() != '[' || authority.find("]:") != std::string_view::npos);
  out.port = port_given ? std::to_string(host_port->port) : (out.secure ? "443" : "80");
  return out;
}

// Runs one GET on a connected stream; the status and body, or the error.
template <class Stream>
std::optional<std::string> exchange(Stream& stream, const HttpUrl& url, asio::io_context& io,
                                    http::response_parser<http::string_body>& parser) {
  http::request<http::empty_body> request{http::verb::get, url.path + "/games", 11};
  request.set(http::field::host, url.host);
  request.set(http::field::user_agent, USER_AGENT);
  // Holds until a handler replaces it, so a run that ends without a finished read still counts as
  // an error.
  beast::error_code result = asio::error::timed_out;
  beast::flat_buffer buffer;
  // The read is started from the write's handler, which keeps the two in order. The handlers refer
  // to locals of this function, which is sound because io.run() returns only when no handler is
  // left.
  http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
    if (ec) {
      result = ec;
      return;
    }
    http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { result = e; });
  });
  // The connect step has already run this io_context until it was out of work, which leaves it
  // stopped. Without restart(), run() would return at once and nothing would be sent.
  io.restart();
  io.run();
  if (result) return result.message();
  return std::nullopt;
}

// Splits a failure in two: the technical reason goes to the log, while the caller gets one fixed
// sentence fit for display.
GamesResult unreachable(const std::string& why) {
  log(CLIENT, "Game list unavailable: " + printable_log_text(why));
  return {{}, "Can't reach the game server."};
}

}  // namespace

// Blocks the calling thread: each stage queues its work on io and runs it until none is left. The
// two branches differ in how the stream is set up; the parser and the checks of the answer are
// shared. An error text in the result means the list is empty because of a failure, not because
// there are no games.
GamesResult fetch_public_games(const std::string& http_base, std::chrono::milliseconds timeout,
                               const std::string& extra_ca_pem) {
  const auto url = parse_http_url(http_base);
  if (!url) return unreachable("not an http:// or https:// address: " + http_base);

  asio::io_context io;
  tcp::resolver resolver(io);
  beast::error_code ec;
  const auto endpoints = resolver.resolve(url->host, url->port, ec);
  if (ec) return unreachable("cannot resolve " + url->host + ": " + ec.message());

  http::response_parser<http::string_body> parser;
  // A longer body makes the read fail with an error instead of filling memory.
  parser.body_limit(MAX_GAMES_BODY);
  std::optional<std::string> error;

  if (!url->secure) {
    beast::tcp_stream stream(io);
    // Set once and not renewed, so connecting, writing and reading all draw on the same deadline.
    stream.expires_after(timeout);
    beast::error_code connected = asio::error::timed_out;
    stream.async_connect(endpoints,
                         [&](beast::error_code e, const tcp::endpoint&) { connected = e; });
    io.run();
    if (connected) return unreachable(connected.message());
    error = exchange(stream, *url, io, parser);
    // ec is not looked at here: the outcome is already held in error and parser.
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  } else {
    asio::ssl::context context(asio::ssl::context::tls_client);
    context.set_default_verify_paths(ec);
    if (ec) return unreachable("cannot load the system certificate store: " + ec.message());
    if (!extra_ca_pem.empty()) {
      // Adds to the system's authorities rather than replacing them.
      context.add_certificate_authority(asio::buffer(extra_ca_pem), ec);
      if (ec) return unreachable("cannot read the extra certificate authority: " + ec.message());
    }
    context.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, context);
    beast::error_code not_address;
    // Used only as a test: an error means the host is a name and not an address literal. The
    // server name extension of TLS carries names only, so a literal is not sent.
    asio::ip::make_address(url->host, not_address);
    if (not_address) SSL_set_tlsext_host_name(stream.native_handle(), url->host.c_str());
    // verify_peer checks the certificate chain but not whom it was issued to; this callback also
    // requires that it matches the host in the URL. It must be in place before the handshake
    // starts.
    stream.set_verify_callback(asio::ssl::host_name_verification(url->host));
    // The timer belongs to the TCP stream beneath the TLS layer, so the deadline set there bounds
    // the handshake and the exchange as well.
    auto& lowest = beast::get_lowest_layer(stream);
    lowest.expires_after(timeout);
    beast::error_code connected = asio::error::timed_out;
    lowest.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
      if (e) {
        connected = e;
        return;
      }
      stream.async_handshake(asio::ssl::stream_base::client,
                             [&](beast::error_code h) { connected = h; });
    });
    io.run();
    if (connected) return unreachable(connected.message());
    error = exchange(stream, *url, io, parser);
    lowest.socket().shutdown(tcp::socket::shutdown_both, ec);
  }
  if (error) return unreachable(*error);

  const auto& response = parser.get();
  const unsigned status = response.result_int();
  // Redirects are not followed: a 301 ends here like a 404 or a 500, with its number in the text.
  if (status < 200 || status >= 300) {
    return {{}, "The game list is unavailable (" + std::to_string(status) + ")."};
  }
  std::string why;
  const auto body = parse_json(response.body(), &why);
  if (!body) return unreachable("not JSON: " + why);
  if (!body->is_object()) return unreachable("not a JSON object");
  std::vector<nlohmann::json> games;
  // An object without "games" is a valid answer and gives an empty list with no error.
  if (const auto it = body->find("games"); it != body->end()) {
    if (!it->is_array()) return unreachable("\"games\" is not a list");
    for (const auto& game : *it) {
      if (game.is_object()) games.push_back(game);  // anything else is not a game
    }
  }
  return {std::move(games), std::nullopt};
}

// Derives the HTTP base from the same relay URL that LobbyClient falls back to when its options
// name none.
GamesResult fetch_public_games() {
  return fetch_public_games(relay_http_base(INTERNET_URL()));
}

}  // namespace quatrane::common
