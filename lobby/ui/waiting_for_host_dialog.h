// "Request to Join": shown while the host decides. Every rejection (Cancel,
// the close box, Escape) emits cancel_requested; finish() closes it silently.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quatrane::lobbyui {

class WaitingForHostDialog : public QDialog {
  Q_OBJECT

 public:
  explicit WaitingForHostDialog(const QString& host_name, QWidget* parent = nullptr);

  // Closes the dialog as accepted without emitting anything.
  void finish();

  QLabel* text_label() const { return text_; }
  QPushButton* cancel_button() const { return cancel_; }

 signals:
  void cancel_requested();

 public slots:
  void reject() override;

 private:
  bool answered_ = false;
  QLabel* text_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quatrane::lobbyui
