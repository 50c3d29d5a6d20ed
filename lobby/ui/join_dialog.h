// "Join Game": a password of at most 8 characters, or in LAN mode the host's
// address. Connect only reports the press; the lobby checks the name, then
// calls value_is_valid() and either show_invalid() or accept().
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quatrane::lobbyui {

inline constexpr int MAX_PASSWORD_LENGTH = 8;
inline constexpr int MIN_PASSWORD_LENGTH = 4;
inline constexpr std::uint16_t DEFAULT_LAN_PORT = 5000;

// A session password, trimmed, of 4 to 8 characters.
bool password_is_valid(const QString& password);

struct HostAddress {
  QString host;
  std::uint16_t port = DEFAULT_LAN_PORT;
};

// "name", "1.2.3.4", "name:port", "[::1]:port" or a bare IPv6 address;
// nullopt for anything else (blank, spaces or control characters inside,
// a port that is not 1..65535).
std::optional<HostAddress> parse_host_address(const QString& text);

class JoinGameDialog : public QDialog {
  Q_OBJECT

 public:
  explicit JoinGameDialog(bool lan_mode, QWidget* parent = nullptr);

  bool lan_mode() const { return lan_mode_; }
  // The typed password or address, trimmed.
  QString value() const;
  bool value_is_valid() const;
  // Shows why the value was refused, in the message line; the dialog stays open.
  void show_invalid();

  QLineEdit* value_edit() const { return edit_; }
  QLabel* message_label() const { return message_; }
  QPushButton* connect_button() const { return connect_; }
  QPushButton* cancel_button() const { return cancel_; }

 signals:
  // Connect (or Enter) was pressed; value is trimmed.
  void connect_requested(const QString& value);

 private:
  bool lan_mode_;
  QLineEdit* edit_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quatrane::lobbyui
