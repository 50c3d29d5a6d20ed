// Helpers of the lobby tests: a prompter that answers without blocking, a
// lobby with its own temporary data folder, and scripted session peers (a
// TCP line peer for LAN, a WebSocket peer for the relay) on loopback.
#pragma once

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <vector>

#include "common/data_folder.h"
#include "common/settings.h"
#include "lobby/core/lobby.h"
#include "lobby/ui/host_game_dialog.h"
#include "lobby/ui/join_dialog.h"
#include "lobby/ui/name_dialog.h"

namespace quatrane::lobbycore::testing {

// Network waits are bounded; a fault fails the test instead of hanging it.
inline constexpr int WAIT_MS = 15000;

class TestPrompter : public LobbyPrompter {
 public:
  struct Box {
    QString kind, title, text;
  };
  std::vector<Box> boxes;
  std::function<int(QDialog&)> dialog_answer;  // empty: every dialog is cancelled
  bool yes = true;
  bool rejoin = false;
  std::optional<QString> save_path, open_path;

  void warning(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({"warning", title, text});
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({"information", title, text});
  }
  bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({"question", title, text});
    return yes;
  }
  std::optional<QString> ask_text(QWidget*, const QString&, const QString&,
                                  const QString&) override {
    return std::nullopt;
  }
  int run_dialog(QDialog& dialog) override {
    return dialog_answer ? dialog_answer(dialog) : QDialog::Rejected;
  }
  bool ask_rejoin(QWidget*, const QString& title, const QString& text) override {
    boxes.push_back({"rejoin", title, text});
    return rejoin;
  }
  std::optional<QString> save_file(QWidget*, const QString&, const QString&,
                                   const QString&) override {
    return save_path;
  }
  std::optional<QString> open_file(QWidget*, const QString&, const QString&,
                                   const QString&) override {
    return open_path;
  }
  QString last(const QString& kind) const {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
      if (it->kind == kind) return it->title + ": " + it->text;
    }
    return {};
  }
};

// Answers a JoinGameDialog by typing the value and pressing Connect, a
// HostGameDialog with the choice and password, a name dialog with the name.
inline std::function<int(QDialog&)> answer_dialogs(QString join_value, bool host_public = false,
                                                   QString host_password = {}, QString name = {}) {
  return [=](QDialog& dialog) {
    if (auto* join = qobject_cast<lobbyui::JoinGameDialog*>(&dialog)) {
      join->value_edit()->setText(join_value);
      join->connect_button()->click();
      return join->result();
    }
    if (auto* host = qobject_cast<lobbyui::HostGameDialog*>(&dialog)) {
      (host_public ? host->public_choice() : host->private_choice())->setChecked(true);
      host->password_edit()->setText(host_password);
      return int(QDialog::Accepted);
    }
    if (auto* named = qobject_cast<lobbyui::NameDialog*>(&dialog)) {
      if (name.isEmpty()) return int(QDialog::Rejected);
      named->name_edit()->setText(name);
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  };
}

// A lobby with a data folder of its own.
struct TestLobby {
  explicit TestLobby(const QString& name, const QString& mode = NETWORK_LAN,
                     const QString& relay_url = {}, const QString& game_program = {}) {
    config.paths = common::data_paths_in(dir.path().toStdString() + "/Quatrane");
    common::ensure_dirs(config.paths);
    if (!name.isEmpty()) common::set_player_name(name.toStdString(), config.paths.settings_file);
    config.network_mode = mode;
    config.lan_port = 0;
    config.client.internet_url = relay_url.toStdString();
    config.game_program = game_program;
    config.has_stdout = true;
  }
  Lobby& make() {
    lobby = std::make_unique<Lobby>(config, prompter);
    lobby->start();
    return *lobby;
  }
  QTemporaryDir dir;
  LobbyConfig config;
  TestPrompter prompter;
  std::unique_ptr<Lobby> lobby;
};

// A LAN session peer that records every line and sends what it is told.
class LinePeer : public QObject {
 public:
  LinePeer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        sockets_.push_back(s);
        ++connections;
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
          buffer_ += s->readAll();
          int at;
          while ((at = buffer_.indexOf('\n')) >= 0) {
            lines.push_back(QString::fromUtf8(buffer_.left(at)));
            buffer_.remove(0, at + 1);
          }
        });
      }
    });
  }
  QString address() const { return QString("127.0.0.1:%1").arg(server_.serverPort()); }
  void send(const QString& line) {
    sockets_.back()->write((line + "\n").toUtf8());
    sockets_.back()->flush();
  }
  void drop() { sockets_.back()->disconnectFromHost(); }
  bool wait_line(const QString& line) {
    return QTest::qWaitFor([&] { return lines.contains(line); }, WAIT_MS);
  }
  QStringList lines;
  int connections = 0;

 private:
  QTcpServer server_;
  std::vector<QTcpSocket*> sockets_;
  QByteArray buffer_;
};

// A relay peer: records the path of each connection and every frame, answers
// PING with PONG and sends what it is told; a handshake can be refused.
class RelayPeer : public QObject {
 public:
  RelayPeer() : server_("relay", QWebSocketServer::NonSecureMode) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket* s = server_.nextPendingConnection()) {
        sockets_.push_back(s);
        paths.push_back(s->requestUrl().path() +
                        (s->requestUrl().hasQuery() ? "?" + s->requestUrl().query() : ""));
        connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& text) {
          if (text == "PING") {
            s->sendTextMessage("PONG");
            return;
          }
          frames.push_back(text.endsWith('\n') ? text.chopped(1) : text);
        });
      }
    });
  }
  QString url() const { return QString("ws://127.0.0.1:%1").arg(server_.serverPort()); }
  void send(const QString& text) { sockets_.back()->sendTextMessage(text); }
  void drop() { sockets_.back()->abort(); }
  bool wait_frame(const QString& text) {
    return QTest::qWaitFor([&] { return frames.contains(text); }, WAIT_MS);
  }
  QStringList frames;
  QStringList paths;

 private:
  QWebSocketServer server_;
  std::vector<QWebSocket*> sockets_;
};

// A stand-in game program that writes its arguments, its environment and
// every lobby command it receives into files of a folder.
struct StubGame {
  StubGame() {
    program = dir.filePath("stub_game.sh");
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    file.write(
        QString("#!/bin/sh\n"
                "env > '%1/env.txt'\n"
                "printf '%s\\n' \"$@\" > '%1/args.tmp'\n"
                "mv '%1/args.tmp' '%1/args.txt'\n"
                // A local game has no pipe to read from.
                "[ -n \"$1\" ] || exit 0\n"
                "while IFS= read -r line; do printf '%s\\n' \"$line\" >> '%1/stdin.txt'; done\n")
            .arg(dir.path())
            .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QStringList read(const QString& name) const {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out = QString::fromUtf8(file.readAll()).split('\n');
    if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
    return out;
  }
  bool wait_args() {
    return QTest::qWaitFor([&] { return QFile::exists(dir.filePath("args.txt")); }, WAIT_MS);
  }
  bool wait_command(const QString& line) {
    return QTest::qWaitFor([&] { return read("stdin.txt").contains(line); }, WAIT_MS);
  }
  QTemporaryDir dir;
  QString program;
};

}  // namespace quatrane::lobbycore::testing
