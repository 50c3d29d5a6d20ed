// Carries log lines from any thread to the debug window on the
// user-interface thread.
#pragma once

#include <QObject>
#include <QString>

namespace quatrane::lobbycore {

class LogEmitter : public QObject {
  Q_OBJECT

 signals:
  void log_signal(const QString& line);
};

}  // namespace quatrane::lobbycore
