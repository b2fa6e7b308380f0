#include "sdk/mobile/testsupport/e2ee_service_for_c.h"

#include <exception>
#include <memory>
#include <string>

#include "testing/service/test_service.h"

namespace {

std::unique_ptr<kandro::testing::TestService> service;
std::string wsAddr;

}  // namespace

extern "C" int kandro_e2ee_service_start(void) {
  try {
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-a3", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<kandro::testing::TestService>(o);
    wsAddr = service->wsAddr();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" const char* kandro_e2ee_service_ws_addr(void) { return wsAddr.c_str(); }

extern "C" void kandro_e2ee_service_stop(void) { service.reset(); }
