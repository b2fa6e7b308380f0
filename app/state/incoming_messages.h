// `IncomingMessages`: one-to-one text messages from peers and the user's own
// messages from other devices, the placeholders of messages that wait for
// their keys, and the files the service announces; and what every incoming
// message brings along (the peer's status, receipts, the unread count, the
// unknown senders, the sound and the desktop notification).
//
// A file the service announces is often the file of a picture or video
// whose message follows; its notification waits a moment, and the message
// that takes its row's place is notified instead.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "app/state/history_catch_up.h"
#include "app/state/peer_status_store.h"
#include "app/state/receipts.h"
#include "app/state/screen_state.h"
#include "app/state/state_context.h"

namespace kandro::state {

class IncomingMessages : public QObject {
  Q_OBJECT

 public:
  // While catching up, only messages younger than this make a sound.
  static constexpr double kCatchUpSoundSeconds = 120.0;
  // How long an announced file's notification waits for the message that
  // may carry the same file.
  static constexpr double kFileNoticeGraceSeconds = 3.0;

  struct Hooks {
    // A new message of a peer that asks for attention (the hook knows
    // whether the window is in front and what the notification says).
    // Optional.
    std::function<void(const store::Chat& chat, const store::KandroChatMessage& row)> notifyArrival;
    // The app state's coalesced refresh of one chat, or of the list.
    std::function<void(std::optional<store::Uuid>)> chatChanged;
    // Reads the chat list again at once.
    std::function<void()> reloadChats;
  };

  IncomingMessages(StateContext& context, const ScreenState& screen, const HistoryCatchUp& catchUp,
                   PeerStatusStore& peerStatus, Receipts& receipts, Hooks hooks,
                   QObject* parent = nullptr);

  // The peers that wrote without being a contact.
  const std::set<std::string>& unknownSenders() const { return unknownSenders_; }

  void handleIncomingMessage(const std::string& sender, const std::string& target,
                             const std::string& messageId, const std::string& body, std::int64_t ts,
                             const std::vector<store::TextEntity>& entities);
  void handleWaitingMessage(const std::string& sender, const std::string& target,
                            const std::string& messageId, std::int64_t ts);
  void handleFileAvailable(const std::string& sender, const std::string& fileId,
                           const std::string& fileName, std::int64_t size,
                           const std::string& recipient);

  // Removes the placeholder of a message that waited for its keys; true when
  // there was one.
  bool dropWaitingPlaceholder(const std::string& messageId, const store::Chat& chat);
  // The side effects an incoming message or media row has: `replaced` when
  // it took the place of a row that already raised them.
  void noteIncoming(store::Chat& chat, const std::string& sender, Date timestamp, bool replaced);
  // The desktop notification of a peer's new row, unless the chat is muted
  // or the store fills for the first time.
  void notifyArrival(const store::Chat& chat, const store::KandroChatMessage& row);

 signals:
  void unknownSendersChanged();

 private:
  void noteUnknownSender(const store::Chat& chat, const std::string& sender);
  // Notifies the announced file's row once the grace is over, unless
  // another row took its place meanwhile.
  void notifyFileLater(const store::ChatPtr& chat, const store::MessagePtr& row);

  StateContext& context_;
  const ScreenState& screen_;
  const HistoryCatchUp& catchUp_;
  PeerStatusStore& peerStatus_;
  Receipts& receipts_;
  Hooks hooks_;
  std::set<std::string> unknownSenders_;
  // The announced files whose notification waits, by row id.
  std::map<store::Uuid, TimerPtr> pendingFileNotices_;
};

}  // namespace kandro::state
