// Requests: the small requests of a signed-in client and their answers.
// Profiles, avatars and profile media (frame 40) and contacts (frame 41) draw
// their request ids from one counter and have their answers called back in
// arrival order on one ordered queue, which the key directory answers share;
// moderation operations (frame 128) wait for the reply that carries their id;
// rooms, typing, swarms, user search, push registration, the 1:1 chat
// indicators, presence queries, deletes and clears only send.
//
// The client's dispatch hands the answer frames (40, 41 and 128) to
// handleProfileFrame, handleContactsFrame and handleModerationFrame on its
// reading task; the app's
// callbacks then run on the ordered queue, never on that task.
//
// Thread safety: every public operation may be called from any thread. The
// request counter is an atomic; the ordered queue, the moderation waits and
// each hook slot have their own locks, never held while a callback runs and
// never together with a lock of another part. Requests lives as long as the
// client that owns it; the client joins every task that may reach it before
// it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"
#include "pkg/frame/records_profile.h"
#include "sdk/client/core/call_dispatch_queue.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/request_outcome.h"
#include "sdk/client/requests/moderation_waits.h"
#include "sdk/client/session/server_hello.h"

namespace kandro::client {

// The reply on success; on failure the request as sent (with its new req_id),
// except a refusal, which carries the reply.
struct ModerationOutcome {
  frame::ModerationOp op;
  Status status;
};

// What the requests use of the rest of the client.
struct RequestsEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  // The client's lifetime: ends when the client closes.
  const concurrency::Context& ctx;
  // What the server's HELLO announced (avatar colours, profile media, the
  // block list).
  const ServerHello& server;
  // Queues one frame by its priority.
  std::function<Status(frame::FramePtr)> send;
  // Starts the ordered queue's drain on a background task of the client;
  // false once the client takes no more tasks.
  CallDispatchQueue::Spawner spawn;
  // Reports a fault in a callback under its handler's name.
  std::function<void(std::string_view handler, std::string_view what)> fault;
};

class Requests {
 public:
  explicit Requests(RequestsEnv env);
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;

  // Draws the next request number: "<prefix><n>", n counting from 1 over
  // every prefix; never reset.
  std::string nextRequestId(std::string_view prefix);
  // Registers the answer frames: profile (40), contacts (41) and moderation
  // (128).
  void ownFrames(FrameRoutes& routes);
  // Appends an answer's callback to the ordered answer queue; a fault in it
  // is reported under `handler` ("onProfileResponse", "onKeysResponse").
  void enqueueAnswer(std::string handler, std::function<void()> work);

  // --- profiles, avatars and profile media (profile_requests.cpp) ---
  RequestOutcome GetProfile(const std::string& username, uint64_t rev);
  RequestOutcome GetProfiles(const std::map<std::string, uint64_t>& revs);
  RequestOutcome SetProfile(const frame::ProfileData& profile);
  RequestOutcome PutAvatarOnColor(std::span<const uint8_t> avatar, const std::string& color,
                                  std::optional<bool> isPublic);
  RequestOutcome PutAvatar(std::span<const uint8_t> avatar, std::optional<bool> isPublic);
  RequestOutcome DeleteAvatar();
  RequestOutcome GetAvatar(const std::string& username, uint64_t rev);
  RequestOutcome PutProfileMedia(std::span<const uint8_t> media);
  RequestOutcome DeleteProfileMedia(const std::string& mediaID);
  RequestOutcome OrderProfileMedia(const std::vector<std::string>& mediaIDs);
  RequestOutcome GetProfileMedia(const std::string& username, const std::string& mediaID);
  RequestOutcome GetProfileMediaThumbs(const std::string& username,
                                       const std::vector<std::string>& mediaIDs);
  // The answers (profile_answers.cpp).
  void OnProfileResponse(std::function<void(const frame::ProfileResponse&)> h);
  void OnAvatarResponse(std::function<void(const frame::ProfileResponse&)> h);
  void OnProfileMediaResponse(std::function<void(const frame::ProfileResponse&)> h);
  void handleProfileFrame(const frame::Frame& f);

  // --- contacts, blocking and presence privacy (contacts_requests.cpp) ---
  RequestOutcome UpsertContacts(const std::vector<frame::ContactRecord>& records);
  RequestOutcome DeleteContacts(const std::vector<std::string>& ids, int64_t updatedAt);
  RequestOutcome SyncContacts(std::optional<frame::SyncCursor> cursor);
  RequestOutcome BlockUser(const std::string& user, bool blocked);
  RequestOutcome SetHideActivity(bool hide);
  RequestOutcome GetPresencePrivacy();
  void OnContactsResponse(std::function<void(const frame::ContactsResponse&)> h);
  void handleContactsFrame(const frame::Frame& f);

  // --- rooms, typing, swarms and user search (rooms_requests.cpp) ---
  // One-way requests: the answers arrive as frames of their own types.
  Status JoinRoom(const std::string& room);
  Status LeaveRoom(const std::string& room);
  Status DeleteRoom(const std::string& room);
  Status GetRoomList();
  Status CreateRoom(const frame::CreateRoomPayload& payload);
  Status UpdateRoomMeta(const frame::RoomUpdateMetaPayload& payload);
  Status KickMember(const std::string& room, const std::string& user, const std::string& reason);
  Status ChangeRole(const std::string& room, const std::string& user, const std::string& newRole);
  Status SendTyping(const std::string& room, bool typing);
  Status SearchUsers(const std::string& prefix);
  Status JoinSwarm(const std::string& swarm);
  Status LeaveSwarm(const std::string& swarm);

  // --- 1:1 chat indicators, presence queries, deletes and clears
  // (chat_requests.cpp): single frames, without outbox or retry ---
  Status SendDirectActivity(const std::string& peer, bool typing, const std::string& activity);
  Status SendDirectTyping(const std::string& peer, bool typing);
  Status QueryPresence(const std::string& userID);
  Status DeleteMessage(const std::string& peer, const std::string& messageID,
                       const std::string& scope);
  Status DeleteMediaMessage(const std::string& peer, const std::string& messageID,
                            const std::string& scope, const std::string& mediaType);
  Status ClearChat(const std::string& peer, const std::string& scope);

  // --- push registration (push_requests.cpp) ---
  Status RegisterPush(const std::string& platform, const std::string& env, const std::string& token,
                      const std::string& voipToken, std::optional<frame::PushPrefs> prefs,
                      bool dataOnly);
  Status UnregisterPush();

  // --- moderation operations (moderation_ops.cpp) ---
  // Blocks the caller until the reply, the time limit or the client's end.
  ModerationOutcome ModerationOp(frame::ModerationOp op);
  // A moderation reply: handed to the operation waiting for its id.
  void handleModerationFrame(const frame::Frame& f) { moderationOps_.handleFrame(f); }

 private:
  // Stamps the next "<prefix><n>" into the request and sends it as a profile
  // frame.
  RequestOutcome sendProfileRequest(std::string_view prefix, frame::ProfileRequest req);
  RequestOutcome sendContactsRequest(frame::ContactsRequest req);
  RequestOutcome presencePrivacy(std::optional<frame::ContactsPrivacy> privacy);
  // Queues one encoded profile or contacts request on the normal queue;
  // refuses JSON longer than frame::ProfileFrameMaxBytes.
  Status sendProfileFrame(frame::FrameType type, std::string json);

  RequestsEnv env_;
  Hooks& hooks_;
  std::shared_ptr<logger::Logger> logger_;
  const ServerHello& server_;
  // The ordered answer queue of the profile, contacts and keys answers.
  CallDispatchQueue profileDispatch_;
  std::atomic<uint64_t> profileReqSeq_{0};
  ModerationWaits moderationOps_;
};

}  // namespace kandro::client
