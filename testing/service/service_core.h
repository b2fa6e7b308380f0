// The transport-independent heart of the loopback service: it answers the
// handshake, routes messages between connected users and records what it saw,
// so that integration tests can wait for it and check it.
//
// Thread safety: every operation may be called from any thread (one mutex
// guards the state; frames are sent outside it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "testing/service/identity_service.h"
#include "testing/service/stream_sequence.h"
#include "testing/service/test_controls.h"

namespace kandro::testing {

struct ServiceOptions {
  // Access token -> user id. Only these tokens authenticate.
  std::map<std::string, std::string> tokens;
  // Answer a valid AUTH with a server HELLO before the ROUTE.
  bool sendHello = true;
  // Answer a valid AUTH with ROUTE (switch off to test the session gate).
  bool sendRoute = true;
  // Features named in the server HELLO.
  std::vector<std::string> features;
  // The "ech" field of ROUTE; left out when empty.
  std::string echConfig;
  // The moderation account named in the server HELLO (none when empty).
  std::string moderation;
  // How long a call rings unanswered before the service tells both sides
  // that it timed out (72); as long as the callee's own ringing lasts.
  std::chrono::milliseconds ringLimit = std::chrono::seconds(60);
  // Keep every relayed audio and video frame for `relayedMedia` and in the
  // connections' frame records (the tests' checks); a benchmark of memory
  // over many calls switches it off.
  bool keepRelayedMedia = true;
};

// The features the service serves, for a HELLO that announces them all (the
// standalone program's): the avatar colour, profile media, the block list with
// presence privacy, end-to-end encryption, encrypted calls (the service
// relays their sealed media as it relays any), groups and encrypted groups.
inline std::vector<std::string> servedFeatures() {
  return {"avatar_color", "profile_media", "block_list", "e2ee",
          "e2ee_call",    "groups",        "e2ee_group"};
}

// One client connection, implemented by each transport's listener.
class Session {
 public:
  virtual ~Session() = default;
  virtual uint64_t id() const = 0;
  // Queues one encoded frame for sending; never blocks.
  virtual void sendFrame(std::vector<uint8_t> encoded) = 0;
  // Cuts the connection without a goodbye, as a network failure would; a
  // transport that cannot do so ignores it.
  virtual void drop() {}
  // Closes the connection once the frames queued before have gone out; a
  // transport that cannot wait for them cuts it at once.
  virtual void closeAfterSending() { drop(); }
};

struct ReceivedFrame {
  uint16_t type = 0;
  uint8_t flags = 0;
  uint32_t streamId = 0;
  std::string payload;
};

struct ConnectionRecord {
  uint64_t id = 0;
  std::string user;         // set once AUTH succeeded
  std::string resumeToken;  // the one its ROUTE handed out
  bool resumed = false;     // its AUTH resumed an earlier connection's session
  std::vector<ReceivedFrame> frames;
  int pings = 0;
  std::vector<std::string> pingPayloads;
  bool closed = false;
  int64_t closedAtMs = 0;      // when it closed, milliseconds since 1970
  int64_t lastActivityMs = 0;  // when it last sent anything, milliseconds since 1970
  // The activity of it last told the identity service as its user's last
  // seen while it was open (0: none yet).
  int64_t activityNotedMs = 0;
  // Its session ended by a request on this very connection (its own sign-out,
  // the deletion of its account): it gets the answer and any later account
  // answers (refusals), and nothing it sends is routed any more.
  bool sessionEnded = false;
  bool bootstrap = false;             // opened with the exact bootstrap HELLO and AUTH
  std::string token;                  // the access token its AUTH carried
  std::optional<uint16_t> closeCode;  // when the client sent a close message
  bool mediaOnly = false;             // its AUTH opened a media-only call session
  std::string mode;                   // its listener's transport ("ws", "grpc", "quic", ...)
};

class MessagingRoutes;
class PresenceRoutes;
class FileRoutes;
class UserRoutes;
class DirectoryRoutes;
class GroupRoutes;
class BackupRoutes;
struct RouteContext;
class CallRoutes;
class RingTimer;

class ServiceCore {
 public:
  explicit ServiceCore(ServiceOptions opts);
  ~ServiceCore();

  // `mode` names the listener's transport ("ws", "grpc", "quic", "h2", "h3").
  void onOpen(const std::shared_ptr<Session>& s, std::string mode = {});
  // One received message, which should hold one frame. Returns the frames
  // that answer it, for the sender (the caller sends them: on a stream
  // transport as frames, on the HTTP transports in the POST's response);
  // frames for other users go out through their sessions.
  [[nodiscard]] std::vector<std::vector<uint8_t>> onMessage(Session& s,
                                                            std::span<const uint8_t> message);
  void onPing(Session& s, std::string_view payload);
  void onClose(Session& s, std::optional<uint16_t> closeCode);

  void setSendRoute(bool on);
  // True for an access token that authenticates (for listeners that check
  // credentials before any frame, such as gRPC's request metadata).
  bool knowsToken(const std::string& token) const;
  std::vector<ConnectionRecord> snapshot() const;
  // Waits until `pred` holds for the records, at most `timeout`.
  bool waitUntil(const std::function<bool(const std::vector<ConnectionRecord>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::shared_ptr<Session> session(uint64_t id) const;
  // Sends the last direct message stored for `user` to its sessions again
  // (defined in messaging_routes.cpp); false when there is none.
  bool replayLastMessage(const std::string& user);
  // Every direct message stored for `user` (header JSON, 0x1E, body), in order
  // (defined in messaging_routes.cpp).
  std::vector<std::string> storedMessages(const std::string& user) const;
  // Ends the hold-back switch of `user`'s messages of `kind` and routes the
  // messages it held on, in the order they came (defined in
  // messaging_routes.cpp); how many.
  size_t releaseHeld(const std::string& user, const std::string& kind);
  // Messages per history page.
  void setHistoryPageSize(size_t n);
  // The in-memory identity service (accounts, mailbox).
  IdentityService& identity() { return *identity_; }
  // Ends every identity session of `user` (identity_routes.cpp); with
  // `erase`, their refresh is answered with the order to wipe.
  void endIdentitySessions(const std::string& user, bool erase);
  // Keeps what the service holds beyond the identity service's state file in
  // `folder` from now on (the profiles, the block lists and hide-activity
  // settings), taking up what an earlier run kept
  // there, and numbers new groups above any an earlier run made; "" or why
  // it cannot be used.
  std::string keepIn(const std::string& folder);
  // File uploads, storage and downloads, with their test controls.
  FileRoutes& files() { return *files_; }
  // The key directory (frame 42), with its test switches.
  DirectoryRoutes& directory() { return *directory_; }
  // Groups and channels (frame types 112 to 114), with their test switch.
  GroupRoutes& groups() { return *groups_; }
  // The key backups (frame 42's backup ops), with their test switches.
  BackupRoutes& backups() { return *backups_; }
  // Switches that make the service misbehave on purpose (test_controls.h).
  TestControls& controls() { return *controls_; }
  // Cuts every open connection of `user` (test_controls.cpp); how many.
  size_t dropUser(const std::string& user);
  // Sends one frame of the test's choosing to every open connection of
  // `user` (test_controls.cpp); how many.
  size_t sendRaw(const std::string& user, uint16_t type, std::string_view payload);
  // Cuts one connection; false when it is not open.
  bool dropSession(uint64_t id);
  // Ends every open connection that sent nothing (no frame, no ping) for
  // `silence`, as a connection whose peer is gone: it counts as closed since
  // its last activity, which is its user's last seen; how many. Bootstrap
  // connections (the identity service's, which send no heartbeat) and calls'
  // media-only connections stay.
  size_t endSilentConnections(std::chrono::milliseconds silence);
  // Tells the identity service, as their users' last seen, the activity of
  // the open connections: at once for a connection not noted yet, then
  // whenever it has gone on for `coarseness` since it was last noted. A
  // service that dies without ending its connections starts again with their
  // users last seen no earlier than that. Bootstrap and media-only
  // connections are left out, as endSilentConnections leaves them; how many
  // were noted.
  size_t noteLiveActivity(std::chrono::milliseconds coarseness);
  // Every audio and video frame the call routes relayed (call_routes.h).
  std::vector<ReceivedFrame> relayedMedia() const;
  // Times a call out on both sides (call_routes.h); false for an unknown call.
  bool timeOutCall(const std::string& callID);
  // Times a call out on both sides when it still rings (the ring limit).
  void timeOutUnanswered(const std::string& callID);
  // Takes over a call answered on `from` (a redirect, call_routes.h); `from`
  // must outlive the call's media.
  void adoptCall(const std::string& callID, const std::string& room, const std::string& caller,
                 const std::string& callee, ServiceCore& from);
  // One media frame of `room` from the instance that shares its call.
  void relayFromPeer(const std::string& room, std::vector<uint8_t> encoded);

 private:
  // Every open session of `user`, collected under the lock.
  std::vector<std::shared_ptr<Session>> liveSessionsOf(const std::string& user) const;
  void handleAuth(Session& s, const std::string& json, std::vector<std::vector<uint8_t>>& replies);
  // What goes with an account just deleted; under mu_.
  void forgetDeletedAccount(const RouteContext& ctx, const std::string& user);
  // Posts the files just stored for rooms into their rooms; under mu_.
  void postGroupUploads(const RouteContext& ctx);
  // Hands one frame of a known connection to the route that owns its type;
  // under mu_. Throws json::exception on a member of the wrong type.
  void route(Session& s, ConnectionRecord* r, std::span<const uint8_t> frame, uint16_t type,
             uint32_t streamId, const std::string& payload,
             std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& forwards,
             std::vector<std::vector<uint8_t>>& replies);
  void routeMessage(Session& s, uint16_t type, std::string_view payload,
                    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
                    std::vector<std::vector<uint8_t>>& replies);
  ConnectionRecord* record(uint64_t id);
  // Whether `user` names an account: one of the identity service, a user an
  // access token of the options names, the moderation account, or one that
  // connected; never a deleted account. Under mu_.
  bool knowsUserLocked(const std::string& user) const;
  // The service ends connection `r` at `atMs`: from now on it counts as
  // closed (its frames are ignored, nothing is routed to it) and its session
  // is cut once the lock is released. The connection whose frame is being
  // handled asked for it: it stays, with its session ended (see
  // ConnectionRecord::sessionEnded), so that its answers still reach it.
  // Under mu_.
  void endConnectionLocked(ConnectionRecord& r, int64_t atMs);
  // Cuts the sessions endConnectionLocked collected and tells the identity
  // service when their users were last seen; without mu_.
  void cutEnded();
  // Tells the people who look at the users whose connections changed since
  // the last call whether they came online or went; under mu_, outside the
  // identity service's own work. The frames go to `out`.
  void announcePresenceLocked(
      std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out);
  // Bootstrap AUTH and identity frames (identity_routes.cpp); false for any
  // other frame.
  bool handleIdentityFrame(ConnectionRecord& r, uint16_t type, const std::string& payload,
                           std::vector<std::vector<uint8_t>>& replies);
  void wireIdentity();

  ServiceOptions opts_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<ConnectionRecord> records_;
  std::map<uint64_t, std::weak_ptr<Session>> sessions_;
  uint64_t handling_ = 0;                       // the connection whose frame is handled now
  std::vector<std::shared_ptr<Session>> cuts_;  // ended, to be cut outside the lock
  std::vector<std::string> deletedAccounts_;    // deleted, the rest of it still to do
  std::vector<std::pair<std::string, int64_t>> lastSeen_;  // ended connections' users, times
  std::set<std::string> presenceChanged_;  // users whose connections changed, to announce
  StreamSequence roomSeq_;
  std::unique_ptr<MessagingRoutes> messaging_;  // guarded by mu_
  std::unique_ptr<PresenceRoutes> presence_;    // guarded by mu_
  std::unique_ptr<IdentityService> identity_;   // guarded by mu_ (identity_routes.cpp)
  std::unique_ptr<FileRoutes> files_;           // locks itself (file_routes.cpp)
  std::unique_ptr<UserRoutes> users_;           // guarded by mu_ (user_routes.cpp)
  std::unique_ptr<DirectoryRoutes> directory_;  // locks itself (directory_routes.cpp)
  std::unique_ptr<GroupRoutes> groups_;         // guarded by mu_ (group_routes.cpp)
  std::unique_ptr<BackupRoutes> backups_;       // locks itself (backup_routes.cpp)
  std::unique_ptr<CallRoutes> calls_;           // guarded by mu_ (call_routes.cpp)
  std::unique_ptr<TestControls> controls_ = std::make_unique<TestControls>();
  // Last, so that it stops before anything it times out goes.
  std::unique_ptr<RingTimer> ringTimer_;
};

// Encodes a frame with the 12-byte header.
std::vector<uint8_t> encodeFrame(uint16_t type, uint8_t flags, uint32_t streamId,
                                 std::string_view payload);
// Writes the 12-byte header of a frame whose payload has `length` bytes to
// `out`, for frames built in place.
void writeFrameHeader(uint8_t* out, uint16_t type, uint8_t flags, uint32_t streamId,
                      uint32_t length);

}  // namespace kandro::testing
