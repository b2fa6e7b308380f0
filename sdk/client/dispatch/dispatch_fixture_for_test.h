// A client on a recording transport with a manual clock and a capturing
// logger, for tests of the system dispatch; and a list of events raised by
// listeners on background tasks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "sdk/client/client.h"
#include "sdk/client/core/capture_logger_for_test.h"
#include "sdk/client/core/event_list_for_test.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client::testsupport {

inline std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct DispatchRig {
  DispatchRig() {
    auto c = newClientWith({WithToken("tok"), WithLogger(log),
                            [this](Options& o) {
                              o.clock = &clock;
                              o.AutoResync = false;
                            }},
                           [this](const transport::Options&) {
                             auto t = std::make_unique<RecordingTransport>();
                             rec = t.get();
                             return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                           });
    client = *c;
    client->Start();
  }
  ~DispatchRig() { (void)client->Close(); }

  void deliver(frame::FrameType type, std::string_view payload, uint32_t stream = 0,
               uint8_t ext = 0) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->StreamID = stream;
    f->Ext = ext;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    rec->deliver(std::move(f));
  }
  // Ends the client: every background task has run when this returns.
  void finish() { (void)client->Close(); }

  concurrency::ManualClock clock;
  std::shared_ptr<CaptureLogger> log = std::make_shared<CaptureLogger>();
  std::shared_ptr<Client> client;
  RecordingTransport* rec = nullptr;
};

}  // namespace kandro::client::testsupport
