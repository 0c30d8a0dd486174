#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace wireview {

// Runs the event loop until `done` holds, for at most five seconds; whether
// it came to hold.
template <typename Condition>
bool SpinUntil(Condition done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QTest::qWait(5);
  return done();
}

}  // namespace wireview
