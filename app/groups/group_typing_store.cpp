#include "app/groups/group_typing_store.h"

#include <vector>

#include <QPointer>

#include "app/platform/app_language.h"

namespace kandro::groups {
namespace {

constexpr double kTypingSeconds = 6.0;
constexpr double kPruneSeconds = 6.1;

}  // namespace

GroupTypingStore::GroupTypingStore(state::StateClock& clock) : clock_(clock) {}

void GroupTypingStore::set(const std::string& room, const std::string& user, bool typing) {
  if (!typing) {
    auto it = users_.find(room);
    if (it != users_.end() && it->second.erase(user) > 0) {
      emit usersChanged(QString::fromStdString(room));
    }
    return;
  }
  users_[room][user] =
      store::dateFromSeconds(store::secondsSince1970(clock_.now()) + kTypingSeconds);
  emit usersChanged(QString::fromStdString(room));
  const std::uint64_t id = nextPrune_++;
  QPointer<GroupTypingStore> self(this);
  prunes_[id] = clock_.after(kPruneSeconds, [self, id, room] {
    if (!self) return;
    self->prune(room);
    self->prunes_.erase(id);  // destroys this timer's own handle, which is allowed
  });
}

void GroupTypingStore::prune(const std::string& room) {
  auto it = users_.find(room);
  if (it == users_.end()) return;
  const state::Date now = clock_.now();
  std::vector<std::string> expired;
  for (const auto& [user, expiry] : it->second) {
    if (expiry <= now) expired.push_back(user);
  }
  for (const std::string& user : expired) {
    it->second.erase(user);
    emit usersChanged(QString::fromStdString(room));
  }
}

std::optional<QString> GroupTypingStore::typingText(
    const std::string& room, const std::function<QString(const std::string&)>& name) const {
  auto it = users_.find(room);
  if (it == users_.end()) return std::nullopt;
  const state::Date now = clock_.now();
  std::vector<std::string> typing;  // the map keeps ids in ascending order
  for (const auto& [user, expiry] : it->second) {
    if (expiry > now) typing.push_back(user);
  }
  switch (typing.size()) {
    case 0:
      return std::nullopt;
    case 1:
      return app::localizedString("%1 is typing\u2026").arg(name(typing[0]));
    case 2:
      return app::localizedString("%1 and %2 are typing\u2026")
          .arg(name(typing[0]), name(typing[1]));
    default:
      return app::localizedString("%1 people are typing\u2026").arg(typing.size());
  }
}

}  // namespace kandro::groups
