#include "sdk/mobile/identity_table.h"

#include <map>
#include <mutex>

namespace kandro::mobile {
namespace {

struct identityTable {
  std::mutex mu;
  std::map<unsigned long long, IdentityPtr> byHandle;
  unsigned long long next = 1;
  std::string lastDialErr;
  std::optional<client::identityDialer> dialer;
};

identityTable& table() {
  static identityTable* t = new identityTable();  // lives to the end of the process
  return *t;
}

}  // namespace

unsigned long long addIdentity(IdentityPtr c) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  const unsigned long long ih = t.next++;
  t.byHandle.emplace(ih, std::move(c));
  t.lastDialErr.clear();
  return ih;
}

IdentityPtr findIdentity(unsigned long long ih) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.byHandle.find(ih);
  return it == t.byHandle.end() ? nullptr : it->second;
}

IdentityPtr takeIdentity(unsigned long long ih) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.byHandle.find(ih);
  if (it == t.byHandle.end()) return nullptr;
  IdentityPtr c = std::move(it->second);
  t.byHandle.erase(it);
  return c;
}

void setIdentityDialError(std::string text) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.lastDialErr = std::move(text);
}

std::string identityDialError() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  return t.lastDialErr;
}

client::identityDialer identityDialerInUse() {
  auto& t = table();
  {
    std::lock_guard lk(t.mu);
    if (t.dialer) return *t.dialer;
  }
  return client::defaultIdentityDialer();
}

void setIdentityDialerForTest(std::optional<client::identityDialer> dialer) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.dialer = std::move(dialer);
}

}  // namespace kandro::mobile
