// The command line of `kandro-share` and the send flow that turns one pick
// into a committed outbox entry.
//
//   kandro-share [--data-dir FOLDER] [--text TEXT]... [--peer ID --no-ui] [--] ITEM...
//
// An ITEM is a file, a URL, or "-" for text read from standard input.
// --data-dir names the folder of an app started with the same option.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "share-extension/share_outbox.h"

namespace kandro::share {

struct ShareCommand {
  QStringList texts;
  QStringList items;
  QString peerId;
  bool noUi = false;
  // The app's data folder (its --data-dir); empty for the user's own.
  QString dataFolder;
};

struct ParsedShareCommand {
  std::optional<ShareCommand> command;
  // Help or the reason the line was refused.
  QString output;
  int exitCode = 0;
};

// Exit codes of the tool.
constexpr int kShareExitFailed = 1;
constexpr int kShareExitUsage = 2;
constexpr int kShareExitCancelled = 3;

ParsedShareCommand parseShareCommand(const QStringList& arguments);

// Points this process's folders into `folder` the way the app's --data-dir
// does, so that the share root and the app's socket are that app's. Call
// before anything reads a folder.
void useShareDataFolder(const QString& folder);

// Why nothing would pick up a share made now, or nothing when an app may:
// the app makes the outbox of its share root when it starts, so a root
// without one is no app's.
std::optional<ShareOutbox::Failure> checkShareRoot();

struct ShareOutcome {
  // No entry, because nothing could be loaded (not a failure).
  bool empty = false;
  std::optional<ShareOutbox::Failure> failure;
  // The committed entry's folder.
  std::optional<QString> entry;
};

// Stages an entry for `peerId`, loads the texts then the items into it (in
// order, "-" read through `readStdin`), and commits it; an entry that holds
// nothing is discarded. `cancelled` is asked once, after loading: a
// cancelled share is discarded too. A text longer than a message can carry,
// or a file that is one of the app's own, fails the whole share before
// anything is queued, with the reason for the user. Waking the app is the
// caller's part.
ShareOutcome sendShare(const ShareCommand& command, const QString& peerId,
                       const std::function<QString()>& readStdin,
                       const std::function<bool()>& cancelled = {});

}  // namespace kandro::share
