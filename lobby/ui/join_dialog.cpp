/*
 * Holds the rules for session passwords and LAN addresses, and the dialog that collects one or the
 * other. The mode fixed at construction selects the label, the input limits, the check in
 * value_is_valid and the refusal text. Pressing Connect emits the trimmed value and leaves the
 * dialog open, so the receiver has to finish the exchange. Address parsing picks one of three
 * forms by brackets and colon count, then checks the host's characters and any port.
 */
#include "lobby/ui/join_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lobby/ui/widget_parts.h"

namespace quatrane::lobbyui {

bool password_is_valid(const QString& password) {
  // Spaces at the ends do not count: " abc " has length 3 and is refused.
  const qsizetype length = password.trimmed().size();
  return length >= MIN_PASSWORD_LENGTH && length <= MAX_PASSWORD_LENGTH;
}

namespace {

bool is_name_char(QChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_ipv6_char(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

bool all_of(const QString& text, bool (*pred)(QChar)) {
  for (QChar c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

std::optional<std::uint16_t> parse_port(const QString& text) {
  // At most five digits keeps toInt far from overflow: "99999" still converts and then fails the
  // range test. Leading zeros are accepted, so "00080" gives 80.
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  for (QChar c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int port = text.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<HostAddress> parse_host_address(const QString& input) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  HostAddress address;
  QString port_text;
  // Kept apart from port_text so that "name:" counts as a port left blank and is refused, while
  // "name" alone keeps DEFAULT_LAN_PORT.
  bool has_port = false;
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    if (close < 0) return std::nullopt;
    // For "[::1]:7000" the closing bracket is at index 4, so the host is the three characters
    // "::1" and the rest is ":7000".
    address.host = text.mid(1, close - 1);
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(':')) return std::nullopt;
      port_text = rest.mid(1);
      has_port = true;
    }
    if (address.host.isEmpty() || !all_of(address.host, is_ipv6_char) ||
        !address.host.contains(':')) {
      return std::nullopt;
    }
  } else if (text.count(':') > 1) {
    // With several colons and no brackets, a port cannot be told from the address. "::1:7000" is
    // therefore one whole host and the port stays at the default.
    address.host = text;
    if (!all_of(address.host, is_ipv6_char)) return std::nullopt;
  } else {
    const qsizetype colon = text.indexOf(':');
    address.host = colon < 0 ? text : text.left(colon);
    if (colon >= 0) {
      port_text = text.mid(colon + 1);
      has_port = true;
    }
    if (address.host.isEmpty() || !all_of(address.host, is_name_char) ||
        address.host.startsWith('-')) {
      return std::nullopt;
    }
  }
  if (has_port) {
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

JoinGameDialog::JoinGameDialog(bool lan_mode, QWidget* parent)
    : QDialog(parent), lan_mode_(lan_mode) {
  setWindowTitle("Join Game");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(lan_mode ? "Host Address" : "Game Password", this);
  layout->addWidget(label);
  edit_ = new QLineEdit(this);
  label->setBuddy(edit_);
  if (lan_mode) {
    edit_->setPlaceholderText("Host name or IP, optional :port");
  } else {
    // The limit counts untrimmed characters, so surrounding spaces use up part of the eight.
    edit_->setMaxLength(MAX_PASSWORD_LENGTH);
    edit_->setPlaceholderText("Enter 4-8 character password");
  }
  layout->addWidget(edit_);
  message_ = refusal_line(this);
  layout->addWidget(message_);
  layout->addStretch(1);

  const DialogButtons buttons = dialog_buttons(this, "Connect");
  connect_ = buttons.accept;
  cancel_ = buttons.cancel;
  layout->addLayout(buttons.row);

  connect(connect_, &QPushButton::clicked, this, [this] { emit connect_requested(value()); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires for the user's edits but not for setText, so the refusal goes away as soon as
  // the user corrects the value.
  connect(edit_, &QLineEdit::textEdited, message_, &QLabel::clear);
  setTabOrder(edit_, connect_);
  setTabOrder(connect_, cancel_);
  edit_->setFocus();
  resize(350, 140);
}

QString JoinGameDialog::value() const {
  return edit_->text().trimmed();
}

bool JoinGameDialog::value_is_valid() const {
  return lan_mode_ ? parse_host_address(value()).has_value() : password_is_valid(value());
}

void JoinGameDialog::show_invalid() {
  message_->setText(lan_mode_ ? "Enter the host's name or IP address, optionally with :port."
                              : "The password needs 4 to 8 characters.");
}

}  // namespace quatrane::lobbyui
