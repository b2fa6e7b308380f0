#include "sdk/mobile/testsupport/identity_service_for_c.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "sdk/mobile/identity_table.h"
#include "testing/service/test_service.h"

namespace {

std::unique_ptr<kandro::testing::TestService> service;
std::string wsAddr;

}  // namespace

extern "C" int kandro_test_identity_service_start(void) {
  try {
    service = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
    wsAddr = service->wsAddr();
  } catch (const std::exception&) {
    return -1;
  }
  kandro::client::IdentityDialer d = kandro::client::defaultIdentityDialer();
  d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
  kandro::mobile::setIdentityDialerForTest(d);
  return 0;
}

extern "C" const char* kandro_test_identity_service_ws_addr(void) { return wsAddr.c_str(); }

extern "C" char* kandro_test_identity_service_last_mail(const char* email) {
  if (!service || !email) return nullptr;
  auto mail = service->core().identity().mailbox(email);
  return mail.empty() ? nullptr : strdup(mail.back().c_str());
}

extern "C" int kandro_test_identity_service_drop_user(const char* user) {
  if (!service || !user) return 0;
  return static_cast<int>(service->core().dropUser(user));
}

extern "C" void kandro_test_identity_service_stop(void) {
  kandro::mobile::setIdentityDialerForTest(std::nullopt);
  service.reset();
}
