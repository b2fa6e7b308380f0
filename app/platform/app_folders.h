// The app's own folders on disk: its data folder (`$XDG_DATA_HOME/kandro`:
// the chat store, keys, secrets, media, logs, the share outbox), its cache
// folder (`$XDG_CACHE_HOME/kandro`) and its runtime folder
// (`$XDG_RUNTIME_DIR/kandro`, else under Qt's per-user fallback: short-lived
// copies of files being sent). Everything in them is the user's alone:
// folders 0700, files 0600.
//
// The downloads folder (received files, in the user's Documents) is the
// user's own and not one of them: its files keep the modes the user's umask
// gives.
//
// Thread safety: free functions over the file system; paths are read from
// the environment on every call. `AppOwnFiles` is a value: one instance per
// thread, or shared read-only.
#pragma once

#include <sys/types.h>

#include <set>
#include <utility>
#include <vector>

#include <QString>

namespace kandro::app {

struct AppFolders {
  QString data;
  QString cache;
  // Empty when the system gives no runtime folder.
  QString runtime;

  std::vector<QString> all() const;
};

// Where the folders are; nothing is created.
AppFolders appFolders();

// At the start of a program that writes into them: each folder made owner-
// only when missing, and what is in them already (from an earlier version,
// a copy by hand, a tool run with another umask) made the owner's alone.
// Links are not followed, so nothing outside the folders changes.
void keepAppFoldersPrivate();

// The same for one folder and what is below it.
void keepFolderPrivate(const QString& root);

// The regular files below the app's folders, by device and inode: a file
// elsewhere that is one of them under another name (a hard link, or a link
// to it) is recognised whatever its name says.
class AppOwnFiles {
 public:
  static AppOwnFiles collect();
  static AppOwnFiles collectBelow(const std::vector<QString>& roots);
  bool contains(dev_t device, ino_t inode) const;

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

}  // namespace kandro::app
