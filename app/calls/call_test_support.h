// Test doubles of the call model's neighbours: a client that records the
// requests it gets and answers as told, and sounds that count what played.
#pragma once

#include <string>
#include <vector>

#include "app/calls/call_client.h"
#include "app/calls/call_sounds.h"

namespace kandro::calls::testing {

class RecordingCallClient final : public CallClient {
 public:
  bool isAlive = true;
  int startResult = 0;
  int confirmResult = 1;
  int encryptedAnswer = 1;
  std::optional<QString> security;
  std::vector<std::string> requests;
  CallEvents events;
  int eventSets = 0;

  bool alive() const override { return isAlive; }
  uint64_t handle() const override { return 1; }
  void setCallEvents(CallEvents e) override {
    events = std::move(e);
    ++eventSets;
  }
  int startCall(const QString& peer, const QString& room, const QString& kind) override {
    note("start", {peer, room, kind});
    return startResult;
  }
  int cancelCall(const QString& id, const QString& room, const QString& reason) override {
    note("cancel", {id, room, reason});
    return 0;
  }
  int confirmClearCall(const QString& room) override {
    note("confirm", {room});
    return confirmResult;
  }
  std::optional<QString> callSecurity() override { return security; }
  int hangUp(uint32_t stream) override {
    note("hangUp", {QString::number(stream)});
    return 0;
  }
  int joinRoom(const QString& room) override {
    note("join", {room});
    return 0;
  }
  int leaveRoom(const QString& room) override {
    note("leave", {room});
    return 0;
  }
  int answerCall(const QString& id, const QString& room, const QString& kind,
                 uint32_t stream) override {
    note("answer", {id, room, kind, QString::number(stream)});
    return 0;
  }
  int joinCallMedia(const QString& id, const QString& room, uint32_t stream) override {
    note("joinMedia", {id, room, QString::number(stream)});
    return 0;
  }
  int callInviteEncrypted(const QString& id) override {
    note("encrypted?", {id});
    return encryptedAnswer;
  }
  std::shared_ptr<media::CallMediaPort> mediaPort() override { return nullptr; }

  // The requests whose text starts with `prefix`.
  std::vector<std::string> with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& r : requests) {
      if (r.rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
  }

 private:
  void note(const char* what, std::initializer_list<QString> args) {
    std::string line = what;
    for (const QString& a : args) line += " " + a.toStdString();
    requests.push_back(line);
  }
};

class CountingSounds final : public CallSounds {
 public:
  int rings = 0, ringStops = 0, ringbacks = 0, ringbackStops = 0, endings = 0;
  void startRinging() override { ++rings; }
  void stopRinging() override { ++ringStops; }
  void playRingback() override { ++ringbacks; }
  void stopRingback() override { ++ringbackStops; }
  void playCallEnded() override { ++endings; }
};

}  // namespace kandro::calls::testing
