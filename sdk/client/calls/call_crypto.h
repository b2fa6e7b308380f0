// CallCrypto: the client's call-encryption state. It remembers which invites
// announced an encrypted call (incoming and outgoing), holds outgoing invites
// that wait for the callee's keys or for the user's consent to a clear call,
// keeps each encrypted call's own media key and the peer keys adopted for it,
// keeps call keys that came before their call, and seals and opens every media
// unit of an encrypted call (holding units that arrive before their key, and
// refusing a unit whose sequence was opened before or is too old to tell).
//
// It sends nothing, logs nothing and never calls the key manager: the client
// asks the key manager first and hands the results in, so the key manager's
// lock and mu_ are never held together.
//
// Thread safety: every public operation may be called from any thread; mu_
// guards all state and is held only for the map work (cipher work on a unit
// runs under it, as the units of one call must be taken in order). Time comes
// from the injected clock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/call_cipher.h"
#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/calls/media_replay_window.h"

namespace kandro::client {

// Sealing refused on a wire stream whose encrypted call has ended (media never
// falls back to clear there), and the generic media send on a sealing stream.
KANDRO_SENTINEL inline const Error ErrCallNoStreamKey =
    errors::sentinel("client: encrypted call has no key for this stream");
// Sealing refused because the unit's sequence number does not move forward
// under the call's key (a wrapped or repeated sequence would repeat a nonce).
KANDRO_SENTINEL inline const Error ErrCallSeqRepeats =
    errors::sentinel("client: call media sequence would repeat under this call key");

// Bounds of the state.
inline constexpr size_t kMaxNotedCalls = 64;  // invites, outgoing records
inline constexpr concurrency::Duration kNotedCallAge = std::chrono::seconds(120);
inline constexpr size_t kMaxSealedCalls = 64;
inline constexpr size_t kMaxEarlyCallKeys = 64;
inline constexpr concurrency::Duration kEarlyCallKeyAge = std::chrono::seconds(60);
inline constexpr size_t kMaxEndedStreams = 256;
inline constexpr size_t kMaxHeldMediaBytes = 262144;
inline constexpr concurrency::Duration kHeldMediaAge = std::chrono::seconds(1);

// Security of a call as the app sees it.
inline constexpr std::string_view kCallClear = "clear";
inline constexpr std::string_view kCallPending = "pending";
inline constexpr std::string_view kCallEncrypted = "encrypted";

// Removes every record older than the age limit; then, when `max` or more
// remain, the one with the earliest time. Called before a new key is added.
template <typename Map, typename AtOf>
void keepAt(Map& m, concurrency::TimePoint now, concurrency::Duration age, size_t max, AtOf atOf) {
  for (auto it = m.begin(); it != m.end();) {
    it = now - atOf(it->second) > age ? m.erase(it) : std::next(it);
  }
  if (m.size() < max) return;
  auto earliest = m.begin();
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (atOf(it->second) < atOf(earliest->second)) earliest = it;
  }
  m.erase(earliest);
}

struct CallInvite {
  std::string caller;
  bool e2e = false;
  concurrency::TimePoint at;
};

struct OutgoingCall {
  std::string peer;
  bool e2e = false;
  concurrency::TimePoint at;
};

// An outgoing invite held back; known by its identity (a newer hold for the
// same room turns an older deciding task's calls into no-ops).
struct HeldInvite {
  concurrency::Signal cancel;
  std::string peer;  // empty until the user's consent is asked
  std::string kind;
};

// One received media unit. `data` is the sealed payload after the 8-byte
// media header, replaced by the plaintext once opened.
struct MediaUnit {
  uint32_t stream = 0;
  bool video = false;
  bool keyframe = false;
  uint16_t ftype = e2ee::kAudioFrameType;
  uint32_t seq = 0;
  uint32_t pts = 0;
  std::vector<uint8_t> data;
  concurrency::TimePoint at;
};

// A peer device that a call key is sealed to.
struct CallKeyDevice {
  e2ee::Bytes id;
  e2ee::Bytes kem;
};

// What sending the own key needs.
struct CallOwnKey {
  std::string peer;
  uint32_t ownWire = 0;
  e2ee::SecretBytes key;
};

// The counters of a call whose stream ended, for the call summary.
struct CallEndSummary {
  bool found = false;
  uint64_t sealed = 0;
  uint64_t opened = 0;
  uint64_t refused = 0;
  uint64_t expired = 0;
  uint64_t unkeyed = 0;
};

struct SealedUnit {
  std::vector<uint8_t> bytes;
  bool sealed = false;  // flag 0x20 goes on the frame
};

// How an incoming call key was taken.
enum class CallKeyTaken { Adopted, OtherPeer, KeptEarly };

class CallCrypto {
 public:
  explicit CallCrypto(concurrency::Clock& clock) : clock_(clock) {}
  CallCrypto(const CallCrypto&) = delete;
  CallCrypto& operator=(const CallCrypto&) = delete;

  // --- held invites (call_invites.cpp) ---
  std::shared_ptr<HeldInvite> holdInvite(const std::string& room);
  bool isHeld(const std::string& room, const std::shared_ptr<HeldInvite>& inv);
  bool release(const std::string& room, const std::shared_ptr<HeldInvite>& inv);
  void awaitConsent(const std::shared_ptr<HeldInvite>& inv, const std::string& peer,
                    const std::string& kind);
  // (peer, kind) of an invite waiting for consent, removed; none otherwise.
  std::optional<std::pair<std::string, std::string>> takeConsent(const std::string& room);
  bool cancelHeld(const std::string& room);

  // --- noted invites and outgoing calls (call_invites.cpp) ---
  // The caller when the invite announced encryption, else empty; an invite
  // that is not a JSON object or has no call id is ignored.
  std::string noteInvite(std::string_view payload);
  // Whether an invite is noted for the call (known) and announced encryption.
  struct InviteAnswer {
    bool encrypted = false;
    bool known = false;
  };
  InviteAnswer inviteEncrypted(const std::string& callID);
  std::optional<CallInvite> takeInvite(const std::string& callID);
  void noteOutgoing(const std::string& room, const std::string& peer, bool e2e);
  std::optional<OutgoingCall> takeOutgoing(const std::string& room);

  // --- call keys (call_keys_state.cpp) ---
  struct Begun {
    e2ee::SecretBytes key;
    bool earlyTaken = false;  // a call key that came early was adopted
  };
  // Makes the own key and cipher and registers the call (replacing one with
  // the same id, dropping the earliest of 64); adopts an early key of the
  // call's peer. Nothing is registered on error.
  Result<Begun> begin(const std::string& callID, const std::string& peer, uint32_t ownWire);
  bool has(const std::string& callID);
  std::optional<CallOwnKey> ownKey(const std::string& callID);
  // The devices not yet sealed to, marked in the same step so that two sends
  // never both take a device; none when the call is unknown.
  std::vector<CallKeyDevice> claimDevices(const std::string& callID,
                                          const std::vector<CallKeyDevice>& devices);
  // Gives claimed devices back after their packet could not be sealed or sent.
  void unclaimDevices(const std::string& callID, const std::vector<CallKeyDevice>& devices);
  std::vector<std::string> callsWith(const std::string& peer);
  bool keyedBy(const std::string& callID, const std::string& sender);
  // An opened peer key: adopted for its call, refused for a call with another
  // peer, or kept until the call begins. `kept` is the number of early keys
  // already kept (for the log line).
  CallKeyTaken takeKey(const std::string& sender, const e2ee::CallKeyPacket& packet,
                       e2ee::SecretBytes key, size_t* kept = nullptr);

  // --- media (call_media_seal.cpp) ---
  Result<SealedUnit> seal(uint32_t ownWire, bool video, uint16_t ftype, uint32_t seq, uint32_t pts,
                          std::span<const uint8_t> data);
  bool sealing(uint32_t ownWire);
  bool refusesClear(uint32_t stream);
  void expectSealed(uint32_t stream);
  bool expectsSealed(uint32_t stream);
  // The opened units in delivery order: held units of the stream, then this
  // one. Each unit keeps its own kind: a caller hands a unit to the audio or
  // video path by its `video`, never by the kind of the unit that released it.
  std::vector<MediaUnit> open(MediaUnit unit);
  CallEndSummary endStream(uint32_t ownWire);
  std::string security();
  std::string securityOf(const std::string& callID);
  std::map<std::string, std::string> securities();

  // For tests: units and bytes waiting for their key, and the unkeyed count.
  size_t waitingUnits();
  size_t waitingBytes();
  uint64_t unkeyedCount();

 private:
  struct SealedCall {
    std::string id;
    std::string peer;
    std::shared_ptr<const e2ee::CallCipher> own;
    uint32_t ownWire = 0;
    std::set<uint32_t> peerWire;
    concurrency::TimePoint began;
    uint64_t sealed = 0;
    uint64_t opened = 0;
    uint64_t refused = 0;
    uint64_t expired = 0;
    uint64_t unkeyed = 0;
    e2ee::SecretBytes key;
    std::set<std::string> sealedTo;
    // The last sequence sealed per kind (audio, video), to refuse repeats.
    std::array<std::optional<uint32_t>, 2> lastSeq;
  };
  // A peer stream whose key was adopted: its cipher, the key it was made
  // from (a packet bringing the same key again keeps the stream's windows),
  // and what was opened on it, per kind (audio, video).
  struct PeerStream {
    std::shared_ptr<const e2ee::CallCipher> cipher;
    e2ee::SecretBytes key;
    std::array<MediaReplayWindow, 2> opened;
  };
  struct EarlyCallKey {
    std::string sender;
    e2ee::CallKeyPacket packet;
    e2ee::SecretBytes key;
    concurrency::TimePoint at;
  };
  using CallPtr = std::shared_ptr<SealedCall>;

  void adoptLocked(const CallPtr& call, const e2ee::CallKeyPacket& packet,
                   std::span<const uint8_t> key);
  void dropLocked(CallPtr call);  // by value: it erases the map entries that hold it
  void holdLocked(MediaUnit unit);
  bool openUnitLocked(SealedCall* call, PeerStream& peer, MediaUnit& unit);
  bool waitsForPeerKeyLocked() const;
  std::string securityLocked(const std::string& callID) const;

  concurrency::Clock& clock_;
  std::mutex mu_;
  std::map<std::string, CallInvite> invites_;
  std::map<std::string, OutgoingCall> outgoing_;
  std::map<std::string, CallPtr> calls_;
  std::map<uint32_t, CallPtr> byWire_;
  std::map<uint32_t, CallPtr> byPeer_;
  std::map<uint32_t, PeerStream> peers_;
  std::set<uint32_t> sealedStreams_;
  std::map<uint32_t, concurrency::TimePoint> ended_;
  std::map<std::string, EarlyCallKey> early_;
  std::vector<MediaUnit> waiting_;
  size_t waitBytes_ = 0;
  uint64_t unkeyed_ = 0;
  std::string last_;
  std::map<std::string, std::shared_ptr<HeldInvite>> held_;
};

// A device's member in a call's sealed-to set: its id bytes, then its KEM key.
std::string callKeyDeviceName(const CallKeyDevice& d);

}  // namespace kandro::client
