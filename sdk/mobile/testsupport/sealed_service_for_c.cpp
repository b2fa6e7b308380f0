#include "sdk/mobile/testsupport/sealed_service_for_c.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "sdk/client/keys/keys_store.h"
#include "sdk/mobile/handles.h"
#include "testing/service/test_service.h"

namespace {

std::unique_ptr<kandro::testing::TestService> service;
std::string wsAddr;

// What the key managers told, per handle.
struct Heard {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> ready;                         // handles, as text
  std::map<std::string, std::set<std::string>> peers;  // handle -> peers known
} heard;

}  // namespace

extern "C" int kandro_sealed_service_start(void) {
  try {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee"};
    service = std::make_unique<kandro::testing::TestService>(o);
    wsAddr = service->wsAddr();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" const char* kandro_sealed_service_ws_addr(void) { return wsAddr.c_str(); }

extern "C" void kandro_sealed_service_stop(void) { service.reset(); }

extern "C" int kandro_sealed_enable_e2ee(unsigned long long h, const char* user) {
  auto ref = kandro::mobile::lookupClient(h);
  if (!ref.c || !user) return -1;
  const std::string handle = std::to_string(h);
  ref.c->keys().OnE2EEState([handle](const std::string& state) {
    if (state != "ready") return;
    std::lock_guard lk(heard.mu);
    heard.ready.insert(handle);
    heard.cv.notify_all();
  });
  ref.c->keys().OnPeerKeys([handle](const std::string& peer, const std::string& event) {
    if (event != "known") return;
    std::lock_guard lk(heard.mu);
    heard.peers[handle].insert(peer);
    heard.cv.notify_all();
  });
  auto store = std::make_shared<kandro::client::MemoryKeyStore>();
  return ref.c->keys().EnableE2EESession(user, std::string("session-") + user, store).ok() ? 0 : -1;
}

extern "C" int kandro_sealed_wait_ready(unsigned long long h) {
  const std::string handle = std::to_string(h);
  std::unique_lock lk(heard.mu);
  return heard.cv.wait_for(lk, std::chrono::seconds(30),
                           [&] { return heard.ready.count(handle) != 0; })
             ? 1
             : 0;
}

extern "C" int kandro_sealed_wait_peer(unsigned long long h, const char* peer) {
  auto ref = kandro::mobile::lookupClient(h);
  if (!ref.c || !peer) return 0;
  const std::string handle = std::to_string(h);
  const std::string who = peer;
  ref.c->keys().RefreshPeerKeys({who});
  std::unique_lock lk(heard.mu);
  return heard.cv.wait_for(lk, std::chrono::seconds(30),
                           [&] { return heard.peers[handle].count(who) != 0; })
             ? 1
             : 0;
}
