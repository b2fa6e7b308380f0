// `BadgeCounts`: the counts on the tab bar and the dock badge: the unread
// messages of all chats and the unseen missed calls. The badge shows their
// sum and is written whenever either count changed (and on activation).
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace kandro::root {

class BadgeCounts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the root view model")
  Q_PROPERTY(int totalUnreadCount READ totalUnreadCount NOTIFY countsChanged)
  Q_PROPERTY(int unseenMissedCalls READ unseenMissedCalls NOTIFY countsChanged)

 public:
  struct Sources {
    // The unread messages of the listed chats, now.
    std::function<int()> unread;
    // The unseen missed calls in the call history, now.
    std::function<int()> missedCalls;
    // Writes the dock badge.
    std::function<void(int)> setBadge;
  };

  explicit BadgeCounts(Sources sources, QObject* parent = nullptr)
      : QObject(parent), sources_(std::move(sources)) {}

  int totalUnreadCount() const { return sources_.unread(); }
  int unseenMissedCalls() const { return unseenMissedCalls_; }
  // The chat list changed: the unread count may have.
  void chatsChanged();
  // Re-reads the unseen missed calls (the store has no change feed).
  Q_INVOKABLE void refreshMissedCalls();
  void updateDockBadge();

 signals:
  void countsChanged();

 private:
  Sources sources_;
  int unseenMissedCalls_ = 0;
  int lastUnread_ = 0;
};

}  // namespace kandro::root
