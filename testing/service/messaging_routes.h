// The loopback service's 1:1 messaging: it numbers and stores direct
// messages per recipient (and a copy per sender, for the resync of the
// sender's other devices), forwards them with a delivery receipt to the
// sender, routes deletes and clears, answers
// history requests in pages (stored messages, delete and clear commands and
// file announcements after the request's cursors), can replay a stored
// message so that tests can check the client's duplicate suppression, and
// holds back the messages a test asks it to until they are released.
// Sequences are times in microseconds (stream_sequence.h).
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"
#include "testing/service/stream_sequence.h"

namespace kandro::testing {

class MessagingRoutes {
 public:
  using Forwards = std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>;

  // True for the frame types handled here.
  static bool handles(uint16_t type);

  // Whether a delete or clear of this scope reaches the peer's devices too
  // ("for_everyone", "for_both", "delete_for_both"); any other scope stays
  // on the actor's own devices.
  static bool reachesBothSides(std::string_view scope);

  // Handles one frame from `user` on its connection `connection`: answers go
  // to `replies`, frames for other connections to `out`.
  void onFrame(const std::string& user, uint64_t connection, uint16_t type,
               std::string_view payload, const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
               std::vector<std::vector<uint8_t>>& replies);

  // The last message stored for `user`, encoded as it was delivered (empty
  // when none).
  std::vector<uint8_t> lastMessageFor(const std::string& user) const;

  // Messages per history page (the ack says "more" while some remain).
  size_t pageSize = 50;
  // The file announcements of `user` after a sequence, with their sequences
  // (set by the service core to ask the file routes).
  std::function<std::vector<std::pair<uint64_t, std::string>>(const std::string& user,
                                                              uint64_t after)>
      fileAnnouncements;
  // Whether a direct message of `kind` from `user` is to vanish: the sender
  // gets its receipt, nobody gets the message (set by the service core to ask
  // the test controls).
  std::function<bool(const std::string& user, const std::string& kind)> swallows;
  // Whether a direct message of `kind` from `user` is to be held back until
  // releaseHeld() (set by the service core to ask the test controls).
  std::function<bool(const std::string& user, const std::string& kind)> holdsBack;
  // The refusal of every direct message from `user` (status 128 with this
  // text in its receipt), or nothing (set by the service core to ask the
  // test controls).
  std::function<std::optional<std::string>(const std::string& user)> refusal;

  // Whether `user` names an account the service has (set by the service
  // core); a direct message to anyone else is refused with status 128 and
  // the error "unknown user", and stored for nobody.
  std::function<bool(const std::string& user)> knowsUser;

  // The users `user` exchanged direct messages with (either way).
  std::set<std::string> correspondentsOf(const std::string& user) const;
  // Drops what is stored for a deleted account: the messages waiting for it.
  void forgetUser(const std::string& user);

  // Every direct message stored for `user`, as delivered, in order.
  std::vector<std::string> storedFor(const std::string& user) const;

  // Routes the held-back messages of `kind` from `user` on, in the order
  // they came (their senders had their receipts when they were held); how
  // many. Call it once holdsBack no longer holds them.
  size_t releaseHeld(const std::string& user, const std::string& kind,
                     const std::vector<ConnectionRecord>& records,
                     std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out);

 private:
  struct Held {
    std::string user, kind;
    std::string payload;  // as it came: header, 0x1E, body
  };
  struct Stored {
    uint64_t seq = 0;
    std::string from;
    std::string messageId;
    std::string payload;  // header with from and sequence, 0x1E, body
  };
  // A delete or clear command, kept for the resync of the actor and, when
  // its scope names both sides, of the peer. Its "peer_id" names the other
  // party of the chat as each side sees it: the peer on the actor's devices,
  // the actor on the peer's.
  struct Command {
    uint64_t seq = 0;
    uint16_t type = 0;  // 27 or 29
    std::string actor, peer;
    std::string actorPayload, peerPayload;
    bool bothSides = false;
    const std::string& payloadFor(const std::string& user) const {
      return user == actor ? actorPayload : peerPayload;
    }
  };

  void routeDirect(const std::string& user, std::string_view payload,
                   const std::vector<ConnectionRecord>& records,
                   std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
                   std::vector<std::vector<uint8_t>>& replies);
  void answerHistory(const std::string& user, std::string_view payload,
                     std::vector<std::vector<uint8_t>>& replies);
  // Drops the stored copy of `sender`'s message `messageId` to `recipient`
  // (deleted for everyone: a later resync must not bring it back).
  void forgetStored(const std::string& recipient, const std::string& sender,
                    const std::string& messageId);

  StreamSequence textSeq_, cmdSeq_;
  std::map<std::string, std::vector<Stored>> inbox_;  // recipient -> messages, by sequence
  std::map<std::string, std::vector<Stored>> sent_;   // sender -> own messages to others
  std::vector<Command> commands_;                     // by sequence
  std::vector<Held> held_;                            // held back, in the order they came
};

}  // namespace kandro::testing
