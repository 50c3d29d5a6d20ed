// The real quatrane-relay program: an independent client (Debian's
// python3-websockets) drives it, and SIGTERM stops it with closing frames.
#include "relay/tests/relay_process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "relay/tests/relay_fixture.h"

namespace quatrane::relay::testing {
namespace {

// The verdict comes from the script alone: it must exit with 0 and also print its closing phrase,
// and its whole output is shown when either check fails.
TEST(RelayProcessTest, AnIndependentClientAgreesWithTheRelay) {
  // Port 0 lets the system pick a free port, so runs side by side do not collide; the number
  // really bound is read back through port().
  RelayProcess relay({"--port", "0"});
  const std::uint16_t port = relay.port();
  ASSERT_NE(port, 0);
  // Errors are folded into standard output because popen hands back only that stream, and a Python
  // traceback would otherwise be missing from the failure text.
  const std::string command = "/usr/bin/python3 " + std::string(QUATRANE_SOURCE_DIR) +
                              "/relay/tests/relay_client_check.py " + std::to_string(port) +
                              " 2>&1";
  FILE* script = popen(command.c_str(), "r");
  ASSERT_TRUE(script);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, script)) output += buffer;
  // The pipe is read to its end first, so the script cannot block on a full pipe while pclose
  // waits for it to exit.
  EXPECT_EQ(pclose(script), 0) << output;
  EXPECT_NE(output.find("all checks passed"), std::string::npos) << output;
}

TEST(RelayProcessTest, SigtermClosesEveryConnectionWithAClosingFrame) {
  RelayProcess relay({"--port", "0", "--threads", "2"});
  const std::uint16_t port = relay.port();
  ASSERT_NE(port, 0);
  // EXPECT is used here because a failed ASSERT returns without a value, which a lambda returning
  // a pointer cannot do.
  auto connect = [&](const std::string& path) {
    auto result = common::connect_websocket("ws://127.0.0.1:" + std::to_string(port) + path);
    EXPECT_TRUE(result.transport) << result.error;
    return std::make_unique<WsClient>(std::move(result.transport));
  };
  auto host = connect("/game/5EE00000");
  host->send("HOST|Ann||PRIVATE");
  EXPECT_EQ(host->next(), "WELCOME|Ann|HOST|5EE00000");
  // The host is welcomed before this link opens, since GAME_CONNECT names a player the game must
  // already know. No seats are handed out yet, so each colour letter is followed by an empty
  // field.
  RawWs game(port, "/game/5EE00000");
  ASSERT_TRUE(game.send("GAME_CONNECT|Ann"));
  EXPECT_EQ(game.read(), "BOARD_ASSIGNMENTS|W||B||R||G|");
  RawWs idle(port, "/game/5EE00000");  // not opened yet
  ASSERT_TRUE(idle.open());
  // Both reads must be under way before the signal: a client answers a closing frame only while it
  // reads, and stop_with keeps this thread busy. The 10 s limit turns a missing frame into a
  // failed comparison instead of a hang.
  auto game_end = std::async(std::launch::async, [&] { return game.read(10s); });
  auto idle_end = std::async(std::launch::async, [&] { return idle.read(10s); });
  EXPECT_EQ(relay.stop_with(SIGTERM), 0);
  // A closing frame, not just a dropped socket.
  const std::string closed = "error: The WebSocket stream was gracefully closed at both endpoints";
  EXPECT_EQ(game_end.get(), closed);
  EXPECT_EQ(idle_end.get(), closed);
  EXPECT_EQ(host->wait_end(), common::Received::Kind::CLOSED);
  const auto lines = relay.lines();
  // back() on an empty vector is undefined, so this has to end the test rather than just record a
  // failure.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("SERVER  Relay stopped.")) << lines.back();
}

}  // namespace
}  // namespace quatrane::relay::testing

namespace quatrane::relay::testing {
namespace {

// A throw-away self-signed certificate made by the openssl program.
class CertificateFolder {
 public:
  CertificateFolder() {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("quatrane_relay_tls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key().string() + "' -out '" + cert().string() + "' 2>/dev/null";
    // A constructor cannot use ASSERT, so the outcome is kept for the test to check through
    // made().
    made_ = std::system(command.c_str()) == 0;
  }
  ~CertificateFolder() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool made() const { return made_; }
  std::filesystem::path cert() const { return folder_ / "cert.pem"; }
  std::filesystem::path key() const { return folder_ / "key.pem"; }
  std::string cert_pem() const {
    std::ifstream in(cert());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path folder_;
  bool made_ = false;
};

TEST_F(RelayTest, ServesWssWithACertificate) {
  CertificateFolder tls;
  ASSERT_TRUE(tls.made());
  start([&](RelayOptions& o) {
    o.cert_file = tls.cert().string();
    o.key_file = tls.key().string();
  });
  EXPECT_TRUE(relay_->secure());
  common::WebSocketOptions options;
  // A self-signed certificate has no issuer to look up, so the client is given the certificate
  // itself as its trusted root.
  options.extra_ca_pem = tls.cert_pem();
  auto result = common::connect_websocket(url("/game/7150C000", "wss"), options);
  ASSERT_TRUE(result.transport) << result.error;
  WsClient host(std::move(result.transport));
  host.send("HOST|Ann|tls1|PRIVATE");
  EXPECT_EQ(host.next(), "WELCOME|Ann|HOST|7150C000");
  // The password refusal reaches the client through TLS as well.
  const auto wrong = common::connect_websocket(url("/join?password=nope", "wss"), options);
  EXPECT_EQ(wrong.handshake_status, 403);
  EXPECT_NE(wrong.handshake_text.find("ERROR|Game password not found"), std::string::npos);
  // Plain ws to a TLS port gets nowhere.
  EXPECT_FALSE(dial("/game/7150C000").transport);

  // Files that are missing or not a key stop the start with a reason.
  for (const auto& [cert, key] : std::vector<std::pair<std::string, std::string>>{
           {"/nonexistent/cert.pem", tls.key().string()},
           {tls.cert().string(), tls.cert().string()}}) {
    // The first pair fails on the certificate path although its key is good. The second has a good
    // certificate but offers it again as the key, so the file exists yet holds no private key.
    Relay broken([&] {
      RelayOptions o;
      o.port = 0;
      o.cert_file = cert;
      o.key_file = key;
      return o;
    }());
    std::string error;
    EXPECT_FALSE(broken.start(&error));
    EXPECT_NE(error.find("cannot read the"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quatrane::relay::testing
