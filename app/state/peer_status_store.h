// `PeerStatusStore`: what the app knows now about each one-to-one peer:
// presence (online, last seen) and the live activity the peer reports
// (typing, recording audio or video). An activity shows for 6.0 s after the
// last event that reported it; a message from the peer ends it at once.
// Presence entries never expire.
//
// `statusText` is the status line the chat header shows for a peer.
//
// Thread safety: main thread only (its expiry timers run there).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/client/callback_payloads.h"
#include "app/client/presence_phrase.h"
#include "app/state/state_clock.h"

namespace kandro::state {

using app::PeerActivity;

class PeerStatusStore : public QObject {
  Q_OBJECT

 public:
  struct Presence {
    bool online = false;
    std::optional<Date> lastSeen;
    friend bool operator==(const Presence&, const Presence&) = default;
  };

  static constexpr double kActivitySeconds = 6.0;

  explicit PeerStatusStore(std::shared_ptr<StateClock> clock, QObject* parent = nullptr);
  ~PeerStatusStore() override;

  // Records the peer's activity (online now, expiry restarted), or clears it.
  void setActivity(std::optional<PeerActivity> activity, const std::string& peer);
  // A message from the peer: activity ends, the peer is online.
  void noteMessage(const std::string& from);
  // Replaces the peer's presence as delivered; the activity stays.
  void setPresence(const std::string& peer, Presence presence);
  // This app lost its connection: nothing it knows of any peer is current any
  // more. Every activity ends, and a peer shown online is last seen now.
  void connectionLost();
  // The peer's status line; no value when nothing at all is known.
  std::optional<std::string> statusText(const std::string& peer) const;

  const std::map<std::string, Presence>& presence() const { return presence_; }
  const std::map<std::string, PeerActivity>& activity() const { return activity_; }
  bool hasPendingExpiry(const std::string& peer) const { return typingExpiry_.count(peer) > 0; }

 signals:
  void presenceChanged();
  void activityChanged();

 private:
  void cancelExpiry(const std::string& peer);

  std::shared_ptr<StateClock> clock_;
  std::map<std::string, Presence> presence_;
  std::map<std::string, PeerActivity> activity_;
  std::map<std::string, TimerPtr> typingExpiry_;
};

}  // namespace kandro::state
