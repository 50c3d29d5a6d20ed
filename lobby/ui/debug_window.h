// "Quatrane Debug": the lobby's log lines in a read-only text area. Closing
// it only hides it until the lobby lets it close for real.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace quatrane::lobbyui {

class DebugWindow : public QWidget {
  Q_OBJECT

 public:
  explicit DebugWindow(QWidget* parent = nullptr);

  void append_line(const QString& line);
  QString text() const;
  void set_allow_close(bool allow) { allow_close_ = allow; }

 signals:
  // Shown or hidden, whoever did it (the button or the close box).
  void visibility_changed(bool visible);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPlainTextEdit* log_ = nullptr;
  bool allow_close_ = false;
};

}  // namespace quatrane::lobbyui
