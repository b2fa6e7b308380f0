// DirectSealing: the chat keys of this device and what is sealed and opened
// with them. It holds each chat's sender keys (loaded from the key store and
// cached: the own key of the chat, its past ones and the keys received from
// the other devices), the index of chats with stored keys and the key
// requests already asked. It seals direct messages to the devices of a peer
// and of this user, hands the own key to the devices lacking it in key
// packets, opens incoming direct messages and the held ones a new key opens,
// asks senders for missing keys, answers their requests, and hands the keys
// over to a new own device (history parts). The chains of the encrypted
// groups' messages are kept in the same chat keys, so it seals and opens
// those with the epoch the group epochs give it.
//
// The records, the device's state, the held key packets and requests, the
// held incoming messages, the directory requests and the answer throttle
// belong to the key manager: the part reaches them through SealingDirectory.
// The device's keys (id, KEM and signing key) never change after the
// manager is made.
//
// Thread safety: every operation may be called from any thread. The part's
// state lives on the key manager's serial queue: each operation is one step
// on it, and the SealingDirectory calls it makes within it are parts of that
// step. A message is sealed or opened within its step, so that its chain
// moves in the order the steps came. The work the directory decides for
// this part (held packets and requests whose sender's record came, keys to
// ask again for the held messages) is done in the directory's own step
// where the directory runs it through decideAndResume, or in a step after
// it (resume()). Nothing is sent within a step: the work decided is carried
// out after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/chat_keys.h"
#include "sdk/client/keys/epochs_directory.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/held_messages.h"
#include "sdk/client/keys/held_request.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/keys_store.h"

namespace kandro::client {

// How an outgoing direct message leaves, as the directory decided it.
struct SendPlan {
  bool hold = false;   // held in the direct sends (with its debug line)
  bool clear = false;  // leaves unsealed
  // Sealed: the devices of the peer and this user's other devices, and
  // their device names.
  std::vector<e2ee::Recipient> recipients;
  std::set<std::string> names;
};

// Where a key packet or request that waits for its sender's record is kept.
enum class HeldKind { Packet, Request };

// What the direct sealing asks of the key directory; each call is a step of
// the directory (within one of this part's steps, a part of it).
class SealingDirectory {
 public:
  // Decides whether a direct message is held, leaves unsealed or is sealed
  // to the devices returned (the own record and the peer's must be known);
  // asks for the peer's record when it is missing or old.
  virtual Result<SendPlan> planSend(const frame::MessageHeader& header,
                                    std::span<const uint8_t> body, bool helloSeen, bool serverE2EE,
                                    KeysActions& a) = 0;
  // This device is ready (its record read, with this device in it).
  virtual bool readyToSeal() = 0;
  // The device of the sender's verified record that sent a packet or
  // request; none (the item held with the others of `kind`, the record
  // asked) while unknown.
  virtual std::optional<e2ee::Device> deviceOrWait(const frame::MessageHeader& header,
                                                   std::span<const uint8_t> body,
                                                   std::span<const uint8_t> device, HeldKind kind,
                                                   std::string_view why, KeysActions& a) = 0;
  // The device of `user`'s verified record, if known.
  virtual std::optional<e2ee::Device> knownDevice(const std::string& user,
                                                  std::span<const uint8_t> device) = 0;
  // The device of a group message's sender; without it the record is asked
  // for and the group part opens its held messages once a record comes.
  virtual std::optional<e2ee::Device> groupSender(const std::string& sender,
                                                  std::span<const uint8_t> device,
                                                  KeysActions& a) = 0;
  // Marks the held messages of `user` for which no key will come.
  virtual void markLost(const std::string& user, KeysActions& a) = 0;
  // Asks for these users' records.
  virtual void askRecords(const std::vector<std::string>& users, KeysActions& a) = 0;
  // The held incoming messages (HeldMessages): holds one (false when it is
  // held already or the list is full), whether one is held, copies of those
  // one of these keys opens, drops these (message id, sender) pairs, and the
  // headers of all, in arrival order.
  virtual bool holdMessage(HeldMessages::Message m) = 0;
  virtual bool holdsMessage(const std::string& messageID, const std::string& sender) = 0;
  virtual std::vector<HeldMessages::Message> heldOpenedBy(const std::set<std::string>& keys) = 0;
  virtual void dropHeld(const std::vector<std::pair<std::string, std::string>>& opened) = 0;
  virtual std::vector<frame::MessageHeader> heldHeaders() = 0;
  // Whether the key of this name was handed out less than a second ago, and
  // that it is handed out now (AnswerThrottle).
  virtual bool answeredLately(const std::string& name) = 0;
  virtual void noteAnswered(const std::string& name) = 0;
  // Carries out `work`'s message work on a task of its own (a call in `a`).
  virtual void inBackground(KeysActions work, KeysActions& a) = 0;
  // Carries out what this part decided; called after its step.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~SealingDirectory() = default;
};

class DirectSealing : public GroupChains {
 public:
  // The device's keys, fixed for the manager's life.
  struct Device {
    e2ee::Bytes id;
    bool bound = false;  // chat keys stored without a device are this device's
    const e2ee::KEMKey& kem;
    const e2ee::SigningKey& sig;
  };
  DirectSealing(std::string user, Device device, std::shared_ptr<E2EEStore> store,
                concurrency::Clock& clock, const KeysQueue& queue,
                std::shared_ptr<logger::Logger> logger, SealingDirectory& directory);
  DirectSealing(const DirectSealing&) = delete;
  DirectSealing& operator=(const DirectSealing&) = delete;

  // An outgoing direct message: held, passed unsealed or sealed, with the
  // key packets for the devices that lack the chat's own key.
  struct Outgoing {
    std::vector<uint8_t> body;
    std::vector<std::string> packets;
    // The devices the packets are for, served once the packets went out.
    std::vector<std::string> served;
    e2ee::Bytes keyID;
    bool hold = false;
  };
  Result<Outgoing> seal(frame::MessageHeader& header, std::span<const uint8_t> body, bool helloSeen,
                        bool serverE2EE, KeysActions& a);
  // The devices whose key packets went out hold the chat's own key now.
  void markServed(const std::string& chatName, const e2ee::Bytes& keyID,
                  const std::vector<std::string>& devices);

  // An incoming direct message of one of the kinds "e2e_key", "e2e_keyreq",
  // "e2e_hist" or a sealed one: true when it is consumed (taken, held, or
  // refused); otherwise `plain` and `opened` hold the opened message.
  bool incoming(const frame::MessageHeader& header, std::span<const uint8_t> body,
                std::vector<uint8_t>& plain, frame::MessageHeader& opened, KeysActions& a);
  // A payload the app kept from the pending callback, handed back.
  Status submitHeld(std::span<const uint8_t> payload);

  // The work the directory decided for this part in its step: the asks
  // forgotten (a start), the held packets and requests whose sender's record
  // came, and the keys of the held messages asked again.
  void resume(KeysActions& a);
  // Runs `decide`, a step of the directory that adds to `a`, and then the
  // work it decided for this part, all in one step: no message is sealed or
  // opened between a record's coming and the held packets it lets this part
  // take.
  void decideAndResume(const std::function<void()>& decide, KeysActions& a);

  // History: every sender key this device knows (then `groups`), the parts
  // sealed to a new own device, and keys handed over taken in (opening the
  // held messages they open).
  Result<std::vector<e2ee::HistoryEntry>> historyEntries(std::vector<e2ee::HistoryEntry> groups);
  void handOver(const e2ee::Bytes& device, const e2ee::Bytes& kem,
                std::vector<e2ee::HistoryEntry> groups, KeysActions& a);
  void adopt(const std::vector<e2ee::HistoryEntry>& entries, KeysActions& a);

  // A group message sealed with this device's chain of `current`, and one
  // opened with its sender's chain (kept, or derived from `keys`).
  Result<std::vector<uint8_t>> sealWithEpoch(frame::MessageHeader& header,
                                             std::span<const uint8_t> body,
                                             const e2ee::EpochKey* current) override;
  GroupOpening openWithEpochs(frame::MessageHeader& header, std::span<const uint8_t> body,
                              const e2ee::Envelope& env, const GroupKeys* keys, bool& want,
                              KeysActions& a) override;

 private:
  // All below: within a step on queue_.
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  void noteSave(const Status& s, std::string_view what);

  // Chat keys (direct_chats.cpp). The chat's keys; an error when the stored
  // record cannot be read.
  Result<ChatKeys*> chat(const std::string& name);
  Status saveChat(const std::string& name, ChatKeys& keys);
  Status saveOwnAhead(const std::string& name, ChatKeys& keys);
  // The chats with stored keys, ascending; an error while the stored index
  // cannot be read (it is read again on the next call).
  Result<std::vector<std::string>> chatNames();
  void indexChat(const std::string& name);

  // Opening (direct_open.cpp).
  bool openSealed(const frame::MessageHeader& header, std::span<const uint8_t> body,
                  std::vector<uint8_t>& plain, frame::MessageHeader& opened, KeysActions& a);
  bool open(const std::string& chatName, const std::string& name, const e2ee::Envelope& env,
            frame::MessageHeader& header, std::span<const uint8_t> body,
            std::vector<uint8_t>& plain);
  void releaseHeld(const std::set<std::string>& names, KeysActions& a);

  // Key packets and requests (direct_key_packets.cpp).
  void requestKey(const std::string& user, const e2ee::Envelope& env, bool ready, KeysActions& a);
  void askForHeld(KeysActions& a);
  // resume() within its step, and one of its parts.
  void resumeLocked(KeysActions& a);
  void resumeStep(KeysActions::Resume& step, KeysActions& a);
  void takePacket(const frame::MessageHeader& header, std::span<const uint8_t> body,
                  KeysActions& a);
  void answerRequest(const frame::MessageHeader& header, std::span<const uint8_t> body,
                     KeysActions& a);
  std::optional<e2ee::HistoryEntry> receivedCopy(const e2ee::Bytes& askingDevice,
                                                 const KeyWant& want);

  // History (direct_history.cpp).
  void takeHistory(const frame::MessageHeader& header, std::span<const uint8_t> body,
                   KeysActions& a);
  std::set<std::string> adoptEntries(const std::vector<e2ee::HistoryEntry>& entries);

  const std::string user_;
  const Device device_;
  const std::shared_ptr<E2EEStore> store_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  SealingDirectory& directory_;

  const KeysQueue& queue_;
  // On queue_.
  std::map<std::string, std::unique_ptr<ChatKeys>> chats_;
  std::optional<std::set<std::string>> chatIndex_;
  // The key requests asked, by key name: the chain position asked for.
  std::map<std::string, uint32_t> asks_;
};

}  // namespace kandro::client
