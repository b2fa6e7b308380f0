// `GroupTypingStore`: who is typing in which group or channel, and the line
// the open chat's header shows for it.
//
// A typist stays for 6 seconds after the latest "typing" signal; each signal
// schedules one prune of its room 6.1 seconds later, which drops only the
// typists whose time has run out. A room's entry stays once made, empty or
// not. Nothing is stored on disk.
//
// Thread safety: main thread only; the clock's timers run there too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QString>

#include "app/state/group_typing_source.h"
#include "app/state/state_clock.h"

namespace kandro::groups {

class GroupTypingStore : public state::GroupTypingSource {
  Q_OBJECT

 public:
  using Users = std::map<std::string, std::map<std::string, state::Date>>;

  explicit GroupTypingStore(state::StateClock& clock);

  const Users& users() const { return users_; }

  void set(const std::string& room, const std::string& user, bool typing);
  void prune(const std::string& room);
  // "A is typing…", "A and B are typing…" (ids in ascending order) or
  // "N people are typing…"; none when nobody types.
  // `usersChanged` follows every change of `users`.
  std::optional<QString> typingText(
      const std::string& room,
      const std::function<QString(const std::string&)>& name) const override;

 private:
  state::StateClock& clock_;
  Users users_;
  std::map<std::uint64_t, state::TimerPtr> prunes_;
  std::uint64_t nextPrune_ = 0;
};

}  // namespace kandro::groups
