// `E2EEMessageMarks`: what the app remembers, across launches, about messages
// by their id: a *waiting* mark for an encrypted message whose key this
// device does not have yet (its bytes as the SDK handed them over, whether
// the list shows a placeholder row for it, and whether the SDK gave up on
// it), and the *suspect* ids of messages that arrived labelled "suspect"
// (the newest 5000, oldest first).
//
// The marks live in "e2ee-message-marks.json" in the app data folder, one
// JSON object {"suspect": [ids], "waiting": {id: {"showsRow", "payload"
// (base64), "lost" (left out until set)}}}, rewritten atomically (0600) after
// every change. A file that is missing or does not decode as a whole (a
// missing required key, a payload that is not base64) gives empty marks,
// which the next change overwrites. Write errors are ignored: memory stays
// authoritative for the process.
//
// Thread safety: every operation is safe from any thread (the SDK's threads
// record and flag waiting marks, the main thread does the rest); one mutex
// guards the marks and the file write. `changed` is emitted on the main
// thread, after the mutex is released, once per operation that changed
// something; the object lives on the main thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace kandro::app {

class E2EEMessageMarks : public QObject {
  Q_OBJECT

 public:
  static constexpr size_t kMaxSuspect = 5000;
  static constexpr const char* kFileName = "e2ee-message-marks.json";

  struct Waiting {
    bool showsRow = false;
    QByteArray payload;
    std::optional<bool> lost;  // none until the SDK reported the key will not come
  };

  // The app's marks file, `<appDataFolder()>/e2ee-message-marks.json`; its
  // folder is made if missing.
  static QString appFile();

  // Marks kept in `path`, read now (tests, and a caller that chose the file).
  explicit E2EEMessageMarks(QString path);

  // Adds a waiting mark; false without change for an empty id or one that
  // already has a mark.
  bool recordWaiting(const QString& messageId, bool showsRow, const QByteArray& payload);
  // Removes and returns the id's waiting mark; none (and no change) without
  // one.
  std::optional<Waiting> takeWaiting(const QString& messageId);
  // Flags the id's waiting mark lost; false when it has none or was flagged.
  bool markLost(const QString& messageId);
  // Adds a suspect id (nothing for an empty or known one), dropping the
  // oldest when 5000 are held.
  void markSuspect(const QString& messageId);

  bool isSuspect(const QString& messageId) const;
  bool isWaiting(const QString& messageId) const;
  // The waiting mark's showsRow; false without one.
  bool showsRow(const QString& messageId) const;
  // True only for a waiting mark flagged lost.
  bool isLost(const QString& messageId) const;
  // The payloads of all waiting marks, lost or not, in id order: what the
  // client wrapper hands back to the SDK after it connects.
  QList<QByteArray> waitingPayloads() const;
  // The suspect ids, oldest first.
  std::vector<QString> suspectIds() const;

  // The marks file.
  const QString& path() const { return path_; }

  // Forgets every mark and deletes the file (the local wipe).
  void wipe();

  // Emits `changed` on the main thread, later.
  void notifyChanged();

 signals:
  void changed();

 private:
  void load();
  // With mu_ held.
  void save();

  const QString path_;
  mutable std::mutex mu_;
  std::vector<QString> suspectList_;  // oldest first
  std::set<QString> suspect_;
  std::map<QString, Waiting> waiting_;
};

}  // namespace kandro::app
