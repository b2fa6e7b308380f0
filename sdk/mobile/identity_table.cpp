#include "sdk/mobile/identity_table.h"

#include <mutex>

#include "sdk/mobile/handle_map.h"

namespace kandro::mobile {
namespace {

HandleMap<client::IdentityClient>& table() {
  static auto* t = new HandleMap<client::IdentityClient>();  // lives to the end of the process
  return *t;
}

struct DialerSlot {
  std::mutex mu;
  std::optional<client::IdentityDialer> dialer;
};

DialerSlot& dialerInUse() {
  static auto* d = new DialerSlot();
  return *d;
}

}  // namespace

unsigned long long addIdentity(IdentityPtr c) {
  const unsigned long long ih = table().add(std::move(c));
  table().setError("");
  return ih;
}

IdentityPtr findIdentity(unsigned long long ih) { return table().find(ih); }

IdentityPtr takeIdentity(unsigned long long ih) { return table().take(ih); }

void setIdentityDialError(std::string text) { table().setError(std::move(text)); }

std::string identityDialError() { return table().error(); }

client::IdentityDialer identityDialerInUse() {
  auto& d = dialerInUse();
  {
    std::lock_guard lk(d.mu);
    if (d.dialer) return *d.dialer;
  }
  return client::defaultIdentityDialer();
}

void setIdentityDialerForTest(std::optional<client::IdentityDialer> dialer) {
  auto& d = dialerInUse();
  std::lock_guard lk(d.mu);
  d.dialer = std::move(dialer);
}

}  // namespace kandro::mobile
