// `GroupTypingSource`: who is typing in which group or channel, as the open
// chat's header reads it. The group service keeps the one instance; the
// header observes `usersChanged` and asks for the line of its room.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

namespace kandro::state {

class GroupTypingSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~GroupTypingSource() override;

  // The line for the room with each typist named by `name`; none when
  // nobody types there.
  virtual std::optional<QString> typingText(
      const std::string& room, const std::function<QString(const std::string&)>& name) const = 0;

 signals:
  // Every change of who types in `room`.
  void usersChanged(const QString& room);
};

}  // namespace kandro::state
