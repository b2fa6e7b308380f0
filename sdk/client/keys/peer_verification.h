// PeerVerification: the verification runs with peers. Two users compare six
// pieces derived from a secret only their two devices share, and each device
// stores the other's account key as verified once both confirmed and both
// MACs hold. A run lives in memory only, one per peer, at most kVerifyTTL
// from its creation; a message that needs a record not known yet is held
// (one per peer) and taken again when the record comes.
//
// The records and the verified mark belong to the key manager's directory;
// the runs read and write them through VerifyDirectory, and so do the safety
// code of a chat and the verified test of a peer.
//
// Thread safety: every operation may be called from any thread. The runs and
// the held messages live on the key manager's serial queue: each operation
// is one step on it (its VerifyDirectory calls, steps of the directory, are
// parts of it), and its timer bodies take their turn themselves. The work
// decided in a step is carried out after it (sends on the calling thread,
// events through `async`); no step of the directory calls this part.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/sas.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/keys_queue.h"

namespace kandro::client {

// Verification runs: a run's lifetime from its creation, and its refusals.
inline constexpr std::chrono::seconds kVerifyTTL{120};
KANDRO_SENTINEL inline const Error ErrNoPeerKeys =
    errors::sentinel("e2ee: no keys known for this peer");
KANDRO_SENTINEL inline const Error ErrCheckRunning =
    errors::sentinel("e2ee: a check with this peer is running");
KANDRO_SENTINEL inline const Error ErrNoSuchCheck = errors::sentinel("e2ee: no such check");

// What the runs ask of the directory; each call takes a turn on the key manager's queue.
class VerifyDirectory {
 public:
  // This device and a user as the directory knows them now.
  struct Standing {
    bool ready = false;                          // the encryption state is "ready"
    std::optional<e2ee::Bytes> ownAccount;       // the own record's account key
    std::shared_ptr<const e2ee::Record> record;  // the user's accepted record
  };
  virtual Standing standing(const std::string& user) = 0;
  // The keys of this device and of a user as stored now, the own user's too.
  struct StoredKeys {
    bool ready = false;                        // the encryption state is "ready"
    std::optional<e2ee::Bytes> heldAccount;    // the held account key's public half
    std::optional<e2ee::Bytes> recordAccount;  // the account key of the user's record
    e2ee::Bytes verified;                      // the key stored as verified, if any
  };
  virtual StoredKeys storedKeys(const std::string& user) = 0;
  // Stores `account` as the peer's verified key when it is still the account
  // key of the peer's record; false (nothing stored) otherwise.
  virtual bool markVerified(const std::string& peer, const e2ee::Bytes& account) = 0;
  // Asks these users' records (try 0).
  virtual void askPeers(const std::vector<std::string>& users) = 0;

 protected:
  ~VerifyDirectory() = default;
};

class PeerVerification {
 public:
  struct Wiring {
    std::function<void(std::function<void()>)> async;  // empty: run at once
    // Sends an "e2e_verify" body to a user.
    std::function<Status(const std::string& target, const std::string& kind,
                         std::span<const uint8_t> body)>
        sendPlain;
    // Run events, and the peer's "verified" event once its key is stored.
    std::function<void(const std::string& peer, const std::string& id, const std::string& event,
                       const std::vector<e2ee::SASPiece>& pieces)>
        onVerify;
    std::function<void(const std::string& user, const std::string& event)> onPeer;
  };

  // `device` is this device's id; `owner` names the key manager in the
  // trace lines.
  PeerVerification(std::string user, e2ee::Bytes device, VerifyDirectory& directory,
                   const KeysQueue& queue, concurrency::TimerQueue& timers,
                   concurrency::Clock& clock, std::shared_ptr<logger::Logger> logger, Wiring wiring,
                   const void* owner);
  PeerVerification(const PeerVerification&) = delete;
  PeerVerification& operator=(const PeerVerification&) = delete;

  // A run with the peer from this device; the run's id text.
  Result<std::string> start(const std::string& peer);
  // Takes the peer's offer `id` up; then confirms (or refuses) the pieces.
  Status accept(const std::string& peer, const std::string& id);
  Status confirm(const std::string& peer, const std::string& id, bool match);

  // An incoming "e2e_verify" message.
  void incoming(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // The held message of the peer again (its record came), asking for the
  // record once more when `ask` and it is still missing.
  void retry(const std::string& peer, bool ask);
  // Every held message again (this device became ready).
  void retryAll();

  // The 60-digit safety code of the chat with the peer, from both account
  // names and account keys; needs the account key and the peer's record.
  Result<std::string> safetyCode(const std::string& peer);
  // Whether the peer's current account key is the one stored as verified.
  bool verified(const std::string& peer);

 private:
  struct Run;
  struct Held {
    frame::MessageHeader header;
    std::vector<uint8_t> body;
    e2ee::Bytes id;
    concurrency::TimePoint at;
  };
  struct Send {
    std::string target;
    std::vector<uint8_t> body;
  };
  // Work decided in a step, carried out after it in this order.
  struct Actions {
    std::vector<std::function<void()>> calls;
    std::vector<std::string> askPeers;
    std::vector<Send> sends;
  };
  void carryOut(Actions a);

  // All below: within a step on queue_.
  void take(const frame::MessageHeader& header, std::span<const uint8_t> body, Actions& a);
  void retryLocked(const std::string& peer, bool ask, Actions& a);
  void send(const Run& run, Actions& a, const std::string& type, const e2ee::Bytes& field,
            const std::string& key, const e2ee::Bytes& to = {});
  bool pieces(Run& run, const e2ee::Bytes& peerKey, Actions& a);
  void settle(Run& run, Actions& a);
  void end(const std::string& peer, const e2ee::Bytes& runID, const std::string& event, Actions& a);
  void hold(const frame::MessageHeader& header, std::span<const uint8_t> body,
            const e2ee::Bytes& id, bool ready, Actions& a);
  void event(const std::string& peer, const e2ee::Bytes& id, const std::string& event,
             std::vector<e2ee::SASPiece> pieces, Actions& a);
  void trace(std::string_view message, std::initializer_list<logger::Field> fields);
  std::string heldID(const std::string& peer) const;
  void timedOut(const std::string& peer, const e2ee::Bytes& runID);

  const std::string user_;
  const e2ee::Bytes device_;
  VerifyDirectory& directory_;
  concurrency::TimerQueue& timers_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  const Wiring wiring_;
  const void* const owner_;

  const KeysQueue& queue_;
  // On queue_.
  std::map<std::string, std::shared_ptr<Run>> runs_;
  std::map<std::string, Held> held_;
  std::map<std::string, concurrency::TimePoint> done_;  // run id text
  std::map<std::string, int64_t> newest_;
};

}  // namespace kandro::client
