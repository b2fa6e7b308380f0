// The drain of the share outbox: sends what `kandro-share` committed to the
// chat picked there, then removes the entry.
//
// Texts are sent as text messages. Entries that hold files stay in the
// outbox untouched until the app can send files; an entry for a chat the
// app does not offer is never sent and stays too (the folder is writable by
// any process of the user, so its peer id is not trusted).
//
// Thread safety: main thread only; the sends start their own work.
#pragma once

#include <functional>

#include <QString>

namespace kandro::state {

struct ShareDrainDeps {
  std::function<bool()> connected;
  // True when the app offers this chat to the share tool now.
  std::function<bool(const QString& peerId)> isKnownPeer;
  std::function<void(const QString& peerId, const QString& text)> sendText;
  // One activity line (the message, without its time).
  std::function<void(const QString& message)> logActivity;
};

// One pass over the outbox. Nothing happens while not connected.
void sendSharedItems(const ShareDrainDeps& deps);

}  // namespace kandro::state
