#pragma once
// Waiting in GUI tests: the GUI thread keeps serving its events (the window
// port's calls, WebEngine's signals) while a condition is polled.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace pagehaul::test {

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > timeout_ms) loop.quit();
  });
  poll.start(10);
  loop.exec();
  return done();
}

}  // namespace pagehaul::test
