// The drain of the share outbox: sends what `kandro-share` committed to the
// chat picked there, then removes the entry.
//
// Texts go as text messages; each file is first moved into a folder of its
// own below `stagingFolder`, then pictures and videos go as media and every
// other file (GIFs included) as a plain file. A file that cannot be moved
// (missing, a link, a special file) and a text longer than a message
// carries are reported in one activity line and skipped; their entry is
// removed all the same. An entry with a file linked from elsewhere (a hard
// link: it may be any file of the user's, the app's own included) is
// reported and stays, and nothing of it is sent. An entry for a chat the
// app does not offer is never sent and stays (the folder is writable by any
// process of the user, so its peer id is not trusted).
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
  std::function<void(const QString& path, bool isVideo, const QString& peerId)> sendMedia;
  std::function<void(const QString& path, const QString& peerId)> sendFile;
  // Where shared files wait while they are sent: the app's private folder.
  QString stagingFolder;
  // One activity line (the message, without its time).
  std::function<void(const QString& message)> logActivity;
};

// One pass over the outbox. Nothing happens while not connected.
void sendSharedItems(const ShareDrainDeps& deps);

}  // namespace kandro::state
