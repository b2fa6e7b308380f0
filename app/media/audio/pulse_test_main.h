// Test-only: the main() of a test program on a PulseAudio of its own
// (pulse_test_server.h): the application object, then the server, before
// anything asks Qt for a device (Qt connects to the sound server once), then
// the tests. `prepare` runs first where the server is running (devices of
// the program's own); `server` points at the server while the tests run.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

#include "app/media/audio/pulse_test_server.h"

namespace kandro::media::testing {

inline int runTestsOnOwnPulse(int argc, char** argv, PulseTestServer*& server,
                              const std::function<void()>& prepare = {}) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  PulseTestServer pulse;
  if (pulse.running() && prepare) prepare();
  server = &pulse;
  const int result = RUN_ALL_TESTS();
  server = nullptr;
  return result;
}

}  // namespace kandro::media::testing

// Skips a test when the program's own PulseAudio did not start; `server` is
// the pointer the program handed to runTestsOnOwnPulse.
#define SKIP_WITHOUT_SOUND_SERVER()                                           \
  if (!server->running()) {                                                   \
    GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure(); \
  }
