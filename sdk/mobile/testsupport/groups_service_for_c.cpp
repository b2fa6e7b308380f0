#include "sdk/mobile/testsupport/groups_service_for_c.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/mobile/handles.h"
#include "testing/service/test_service.h"

namespace {

std::unique_ptr<kandro::testing::TestService> service;
std::string wsAddr;

}  // namespace

extern "C" int kandro_groups_service_start(void) {
  try {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"groups", "e2ee", "e2ee_group"};
    service = std::make_unique<kandro::testing::TestService>(o);
    wsAddr = service->wsAddr();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" const char* kandro_groups_service_ws_addr(void) { return wsAddr.c_str(); }

extern "C" void kandro_groups_service_stop(void) { service.reset(); }

extern "C" int kandro_groups_enable_e2ee(unsigned long long h, const char* user) {
  auto ref = kandro::mobile::lookupClient(h);
  if (!ref.c || !user) return -1;
  auto store = std::make_shared<kandro::client::MemoryKeyStore>();
  return ref.c->keys().EnableE2EESession(user, std::string("session-") + user, store).ok() ? 0 : -1;
}

extern "C" int kandro_groups_wait_ready(unsigned long long h) {
  auto ref = kandro::mobile::lookupClient(h);
  if (!ref.c) return 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    auto keys = ref.c->keys().deviceKeys();
    if (keys && keys->directory().state() == kandro::client::kStateReady) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
