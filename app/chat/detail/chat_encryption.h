// `ChatEncryption`: what the open chat screen reads of end-to-end
// encryption: this device's key state, the encryption states of the peers
// asked about, and asking again for one peer's state. The screen's bottom bar
// follows it (a device that still has to be linked gets the link bar in a
// chat with a peer who encrypts).
//
// chatEncryptionOver() reads the run's status, which the screen takes from
// its QML engine; tests hand the screen a source of their own.
//
// Thread safety: main thread only; the signals come on the main thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::chat {

class ChatEncryption : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // "" before the first report, then the reported text ("ready",
  // "needs_link", ...).
  virtual QString deviceState() const = 0;
  // Peer id to the peer's state ("encrypted", "clear", "gone", ...).
  virtual std::map<std::string, std::string> peerStates() const = 0;
  // Asks for the peer's state again; peerStatesChanged() follows a change.
  virtual void refreshPeerState(const QString& peer) = 0;
  // Peers whose keys changed since launch; none by default.
  virtual std::set<std::string> changedPeers() const { return {}; }
  // Takes the peer out of changedPeers(); changedPeersChanged() follows.
  virtual void acknowledgeChangedKeys(const QString& /*peer*/) {}

 signals:
  // Emitted for every report, also when the text stays the same.
  void deviceStateChanged();
  void peerStatesChanged();
  void changedPeersChanged();
};

// The one source a chat screen follows, replaceable while the screen lives:
// the screen's parts read the states through it and hear the current
// source's signals from it, whichever source is set.
class ChatEncryptionFeed : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Replaces the source; null reads as no state reported. `replaced()`
  // follows.
  void set(std::shared_ptr<ChatEncryption> source);
  // The source as set (null: none).
  ChatEncryption* source() const { return source_.get(); }

 signals:
  void replaced();
  // The current source's signals.
  void deviceStateChanged();
  void peerStatesChanged();
  void changedPeersChanged();

 private:
  std::shared_ptr<ChatEncryption> source_;
  std::vector<QMetaObject::Connection> watches_;
};

// The source over `status`, which must outlive it.
std::shared_ptr<ChatEncryption> chatEncryptionOver(app::E2EEStatus& status);

}  // namespace kandro::chat
