// The share outbox: the folder through which `kandro-share` hands shared
// files and texts to the running app.
//
// Layout under the share root (`$XDG_DATA_HOME/kandro/group/share`, 0700):
//   "targets.json"        the chats the app offers (written by the app only)
//   "outbox/<UUID>.partial" an entry being staged by kandro-share; never read
//   "outbox/<UUID>"       a committed entry: "entry.json" plus its files
// An entry becomes visible only by the rename of its complete staged folder,
// and both JSON files are replaced atomically, so the two processes need no
// lock.
//
// Thread safety: static functions without shared state; each call touches
// only the file system. Both programs call them on their main thread.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace kandro::share {

struct ShareOutbox {
  struct Item {
    enum class Kind { file, text };
    Kind kind = Kind::text;
    // A file item's name inside the entry folder: a plain name, never a path.
    std::optional<QString> file;
    std::optional<QString> text;
    friend bool operator==(const Item&, const Item&) = default;
  };

  struct Entry {
    QString peerId;
    std::vector<Item> items;
    // Seconds since 2001-01-01 00:00:00 UTC, fractions kept.
    double createdAt = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Target {
    QString peerId;
    QString title;
    friend bool operator==(const Target&, const Target&) = default;
  };

  // A failed outbox operation: `code` is the errno of the file system, or
  // `kNoSuchFile` when there is no share root; `text` says what failed.
  struct Failure {
    int code = 0;
    QString text;
  };
  static constexpr int kNoSuchFile = 4;

  // Seconds between 1970-01-01 and 2001-01-01, both UTC.
  static constexpr double kReferenceDateOffset = 978307200.0;
  // A staged folder older than this (in seconds) was abandoned.
  static constexpr double kStaleStagedAge = 86400.0;
  // The longest text (UTF-8 bytes) a shared text item may be: a message
  // travels in one frame of at most 2 MiB, which also carries the message's
  // header and its sealing; a longer text could never be sent.
  static constexpr qsizetype kMaxTextBytes = 2 * 1024 * 1024 - 4096;

  // The share root, or nothing when there is no data folder. Not created here.
  static std::optional<QString> rootPath();
  // The "outbox" folder, created (with the share root, owner-only) when missing.
  static std::optional<QString> ensureOutboxDirectory();

  // ---- the share tool's side ----
  // A new empty staged entry folder ("<UPPER-UUID>.partial").
  static std::optional<QString> newEntryDirectory(Failure* failure);
  // Writes "entry.json" atomically, then renames a ".partial" folder to its
  // final name without ever replacing an existing one. On failure the
  // folder stays as it is.
  static bool commit(const Entry& entry, const QString& directory, Failure* failure);
  // Removes the folder with its contents; failures are ignored.
  static void discard(const QString& directory);
  // The targets in file order; empty when missing, unreadable or malformed.
  static std::vector<Target> readTargets();

  // ---- the app's side ----
  // Replaces "targets.json" atomically; failures are ignored.
  static void writeTargets(const std::vector<Target>& targets);
  // Committed entries, oldest first (equal times keep listing order), with
  // their folders. Staged folders older than a day are removed on the way;
  // unreadable entries are skipped and stay, and so are entries that are
  // links or whose "entry.json" is not a regular file. `now` gives seconds
  // since 1970 (the system clock when empty).
  static std::vector<std::pair<QString, Entry>> readEntries(
      const std::function<double()>& now = {});

  // When a staged folder was made: its birth time, else its last change.
  static std::optional<double> stagedCreationTime(const QString& path);

  // ---- the records as JSON ----
  static QByteArray encodeEntry(const Entry& entry);
  static std::optional<Entry> decodeEntry(const QByteArray& json);
  static QByteArray encodeTargets(const std::vector<Target>& targets);
  static std::optional<std::vector<Target>> decodeTargets(const QByteArray& json);

  // True for a name that stays inside its folder: not empty, no "/", not
  // "." or "..".
  static bool isPlainName(const QString& name);
};

}  // namespace kandro::share
