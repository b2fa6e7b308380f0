// Fakes for the screen's tests: encryption states set by hand, and a rooms
// service that answers each rejoin when the test says so and tells of rooms
// it learns are encrypted.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/screen_rooms.h"

namespace kandro::chat::testing {

// Encryption states the test sets by hand; it writes down each peer it is
// asked to refresh.
class ScriptedEncryption : public ChatEncryption {
 public:
  QString deviceState() const override { return device; }
  std::map<std::string, std::string> peerStates() const override { return peers; }
  void refreshPeerState(const QString& peer) override { refreshed.push_back(peer.toStdString()); }
  std::set<std::string> changedPeers() const override { return changed; }
  void acknowledgeChangedKeys(const QString& peer) override {
    changed.erase(peer.toStdString());
    emit changedPeersChanged();
  }

  void report(const QString& state) {
    device = state;
    emit deviceStateChanged();
  }
  void setPeer(const std::string& peer, const std::string& state) {
    peers[peer] = state;
    emit peerStatesChanged();
  }

  QString device;
  std::map<std::string, std::string> peers;
  std::vector<std::string> refreshed;
  std::set<std::string> changed;
};

// A group service that answers each rejoin when the test says so.
class ScriptedRejoin : public ScreenRooms {
 public:
  void rejoinRoom(const std::string& roomId,
                  std::function<void(std::optional<QString>)> done) override {
    rooms.push_back(roomId);
    pending = std::move(done);
  }
  bool isRoomEncrypted(const std::string& roomId) override { return encrypted.contains(roomId); }
  QMetaObject::Connection watchRoomEncryption(
      QObject* context, std::function<void(const std::string&)> changed) override {
    watcher = context;
    onEncrypted = std::move(changed);
    return QObject::connect(context, &QObject::destroyed, [] {});
  }
  // The service learns that `room` is encrypted.
  void learn(const std::string& room) {
    encrypted.insert(room);
    if (onEncrypted) onEncrypted(room);
  }
  std::set<std::string> encrypted;
  QObject* watcher = nullptr;
  std::function<void(const std::string&)> onEncrypted;
  std::vector<std::string> rooms;
  std::function<void(std::optional<QString>)> pending;
};

}  // namespace kandro::chat::testing
