// `DedupCursors`: the SDK's dedup cursors of one KandroClient carried across
// clients through the keychain, under the signed-in user's id; part of the
// client. Both operations do nothing without a handle or a user id.
//
// Thread safety: every member may be called from any thread; its own lock is
// taken alone.
#pragma once

#include <map>
#include <mutex>

#include <QString>

namespace kandro::app {

struct ClientCore;

class DedupCursors {
 public:
  explicit DedupCursors(const ClientCore& core) : core_(core) {}
  DedupCursors(const DedupCursors&) = delete;
  DedupCursors& operator=(const DedupCursors&) = delete;

  // Exports the five cursors into the keychain (never writing "{}", "" or 0
  // over a stored value). With `onlyChanged`, a cursor equal to the one this
  // client last seeded or wrote is not written again (the periodic save of an
  // idle client writes nothing).
  void persist(bool onlyChanged = false);
  // Seeds a new SDK client from the stored cursors.
  void seed();

 private:
  const ClientCore& core_;
  std::mutex lock_;
  // Cursor service -> the text this client last seeded from or wrote to the
  // keychain; guarded by lock_.
  std::map<QString, QString> knownCursors_;
};

}  // namespace kandro::app
