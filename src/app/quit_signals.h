#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillon {

// SIGTERM and SIGHUP (a session that ends, a closed terminal) reach the
// window as the Qt signal received(). The handler only writes the signal's
// number into a pipe, which is safe inside a signal handler; the notifier
// delivers it wherever events run, also at a pass's feedback points. One
// instance at a time; the default handling comes back when it goes.
class QuitSignals final : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 signals:
  void received(int signalNumber);

 private:
  void ReadPipe();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillon
