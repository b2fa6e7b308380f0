#include "sdk/mobile/testsupport/call_service_for_c.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "sdk/mobile/handles.h"
#include "testing/service/test_service.h"

namespace {

std::unique_ptr<kandro::testing::TestService> service;
std::string wsAddr;

}  // namespace

extern "C" int kandro_call_service_start(void) {
  try {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee", "e2ee_call"};
    service = std::make_unique<kandro::testing::TestService>(o);
    wsAddr = service->wsAddr();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" const char* kandro_call_service_ws_addr(void) { return wsAddr.c_str(); }

extern "C" void kandro_call_service_stop(void) { service.reset(); }

extern "C" int kandro_call_wait_encrypted(unsigned long long h, const char* callID) {
  auto ref = kandro::mobile::lookupClient(h);
  if (!ref.c || !callID) return 0;
  for (int i = 0; i < 600; ++i) {
    if (ref.c->calls().crypto().securityOf(callID) == "encrypted") return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

extern "C" void kandro_call_ask_keyframe(unsigned long long h, unsigned int streamID) {
  auto ref = kandro::mobile::lookupClient(h);
  if (ref.c) ref.c->calls().videoSender().keyframeAsked(streamID);
}

extern "C" int kandro_call_relayed_media(int* sealed) {
  const auto frames = service->core().relayedMedia();
  int n = 0;
  for (const auto& f : frames) n += (f.flags & 0x20) != 0 ? 1 : 0;
  if (sealed) *sealed = n;
  return static_cast<int>(frames.size());
}
