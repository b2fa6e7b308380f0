// A rooms service for the screen's tests: it answers each rejoin when the
// test says so and tells of rooms it learns are encrypted.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/chat/detail/screen_rooms.h"

namespace kandro::chat::testing {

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
