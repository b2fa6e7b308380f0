#include "testing/service/service_core.h"

#include <chrono>
#include <cstring>

#include "internal/ids/group_id.h"
#include "internal/json/json_reader.h"
#include "testing/service/backup_routes.h"
#include "testing/service/call_routes.h"
#include "testing/service/directory_routes.h"
#include "testing/service/file_routes.h"
#include "testing/service/group_routes.h"
#include "testing/service/messaging_routes.h"
#include "testing/service/presence_routes.h"
#include "testing/service/profile_routes.h"
#include "testing/service/relay_routes.h"
#include "testing/service/ring_timer.h"
#include "testing/service/rooms_routes.h"
#include "testing/service/user_routes.h"
#include "testing/service/wall_clock.h"

#include <nlohmann/json.hpp>

#include <random>
#include <set>

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kData = 3, kHello = 8, kAuth = 9, kRoute = 11, kError = 12, kReceipt = 14,
                   kRoomMessage = 21, kUploadChunk = 244, kLogout = 266;

std::string randomToken() {
  static thread_local std::mt19937_64 gen(std::random_device{}());
  static const char* hex = "0123456789abcdef";
  std::string out(32, '0');
  for (char& c : out) c = hex[gen() % 16];
  return out;
}

}  // namespace

void writeFrameHeader(uint8_t* out, uint16_t type, uint8_t flags, uint32_t streamId,
                      uint32_t length) {
  out[0] = static_cast<uint8_t>(type >> 8);
  out[1] = static_cast<uint8_t>(type);
  out[2] = flags;
  out[3] = 0;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(streamId >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

std::vector<uint8_t> encodeFrame(uint16_t type, uint8_t flags, uint32_t streamId,
                                 std::string_view payload) {
  std::vector<uint8_t> out(12 + payload.size());
  writeFrameHeader(out.data(), type, flags, streamId, static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) std::memcpy(out.data() + 12, payload.data(), payload.size());
  return out;
}

ServiceCore::ServiceCore(ServiceOptions opts)
    : opts_(std::move(opts)),
      messaging_(std::make_unique<MessagingRoutes>()),
      presence_(std::make_unique<PresenceRoutes>()) {
  wireIdentity();
  files_ = std::make_unique<FileRoutes>();
  users_ = std::make_unique<UserRoutes>(opts_.moderation);
  // Both are called under mu_, from the messaging routes.
  messaging_->fileAnnouncements = [this](const std::string& user, uint64_t after) {
    return files_->announcementsAfter(user, after);
  };
  messaging_->swallows = [this](const std::string& user, const std::string& kind) {
    return controls_->takeSwallow(user, kind);
  };
  messaging_->holdsBack = [this](const std::string& user, const std::string& kind) {
    return controls_->holdsBack(user, kind);
  };
  messaging_->refusal = [this](const std::string& user) { return controls_->messageRefusal(user); };
  messaging_->knowsUser = [this](const std::string& user) { return knowsUserLocked(user); };
  directory_ = std::make_unique<DirectoryRoutes>();
  groups_ = std::make_unique<GroupRoutes>();
  // Called under mu_, from the group routes.
  groups_->showsActivityTo = [this](const std::string& user, const std::string& member) {
    return presence_->showsActivityTo(user, member);
  };
  // Called under mu_, from the file routes.
  files_->setRoomMember([this](const std::string& room, const std::string& user) {
    return groups_->isMember(room, user);
  });
  // Called under mu_, from the profile routes.
  users_->setProfileAudience([this](const std::string& owner) {
    std::set<std::string> audience = messaging_->correspondentsOf(owner);
    audience.merge(groups_->coMembersOf(owner));
    return audience;
  });
  // Called under mu_, from the presence routes and, for the changes of the
  // activity setting and the block list, from the contacts routes.
  presence_->hidesActivity = [this](const std::string& user) {
    return users_->hidesActivity(user);
  };
  presence_->blocks = [this](const std::string& owner, const std::string& other) {
    return users_->blocks(owner, other);
  };
  presence_->lastSeenOf = [this](const std::string& user) { return identity_->lastSeenOf(user); };
  presence_->audienceOf = [this](const std::string& user) {
    std::set<std::string> audience = messaging_->correspondentsOf(user);
    audience.merge(users_->contactHoldersOf(user));
    return audience;
  };
  users_->setActivityHooks(
      [this](const RouteContext& ctx, const std::string& user) {
        presence_->activityShownChanged(ctx, user);
      },
      [this](const RouteContext& ctx, const std::string& owner, const std::string& other) {
        presence_->blockChanged(ctx, owner, other);
      },
      [this](const std::string& user, const std::string& viewer) {
        return presence_->showsActivityTo(user, viewer);
      });
  // Called under mu_, from the rooms' user search.
  users_->setChannelFinder([this](const std::string& user, const std::string& prefix) {
    return groups_->findChannels(user, prefix, RoomsRoutes::kMaxSearchResults);
  });
  backups_ = std::make_unique<BackupRoutes>();
  calls_ = std::make_unique<CallRoutes>(*this);
  calls_->keepsRelayed = opts_.keepRelayedMedia;
  calls_->redirectFor = [this] { return controls_->answerRedirect(); };
  calls_->losesVideo = [this](uint32_t stream, uint32_t seq) {
    return controls_->losesVideo(stream, seq);
  };
  calls_->losesMedia = [this] { return controls_->losesMediaAtRandom(); };
  ringTimer_ = std::make_unique<RingTimer>(
      opts_.ringLimit, [this](const std::string& callID) { timeOutUnanswered(callID); });
  calls_->rings = [this](const std::string& callID) { ringTimer_->start(callID); };
  calls_->blocks = [this](const std::string& owner, const std::string& other) {
    return users_->blocks(owner, other);
  };
}
ServiceCore::~ServiceCore() {
  // Its thread takes mu_ and times calls out: it stops first.
  ringTimer_.reset();
}

bool ServiceCore::knowsUserLocked(const std::string& user) const {
  if (user.empty() || identity_->wasDeleted(user)) return false;
  if (user == opts_.moderation || identity_->hasAccount(user)) return true;
  for (const auto& [token, owner] : opts_.tokens) {
    if (owner == user) return true;
  }
  // A user the test gave a token that has since gone (refreshed, revoked)
  // is known by the connections it opened.
  for (const auto& r : records_) {
    if (r.user == user) return true;
  }
  return false;
}

ConnectionRecord* ServiceCore::record(uint64_t id) {
  for (auto& r : records_) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

void ServiceCore::onOpen(const std::shared_ptr<Session>& s, std::string mode) {
  std::lock_guard lk(mu_);
  ConnectionRecord r;
  r.id = s->id();
  r.mode = std::move(mode);
  r.lastActivityMs = nowMillis();
  records_.push_back(std::move(r));
  sessions_[s->id()] = s;
  changed_.notify_all();
}

std::vector<std::vector<uint8_t>> ServiceCore::onMessage(Session& s, std::span<const uint8_t> m) {
  if (m.size() < 12) return {};
  uint16_t type = static_cast<uint16_t>(m[0] << 8 | m[1]);
  uint32_t streamId = static_cast<uint32_t>(m[4]) << 24 | static_cast<uint32_t>(m[5]) << 16 |
                      static_cast<uint32_t>(m[6]) << 8 | m[7];
  uint32_t len = static_cast<uint32_t>(m[8]) << 24 | static_cast<uint32_t>(m[9]) << 16 |
                 static_cast<uint32_t>(m[10]) << 8 | m[11];
  if (m.size() < 12 + static_cast<size_t>(len)) return {};
  const std::string_view body(reinterpret_cast<const char*>(m.data()) + 12, len);
  // An upload chunk's bytes go to the file routes from the message as it
  // lies: only the routes that read text get a copy of their payload.
  const bool chunk = type == kUploadChunk;
  const std::string payload = chunk ? std::string() : std::string(body);

  std::vector<std::vector<uint8_t>> replies;
  std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>> forwards;
  TestControls::Drop drop = TestControls::Drop::None;
  std::vector<std::function<void()>> later;
  bool signedOut = false;
  {
    std::lock_guard lk(mu_);
    ConnectionRecord* r = record(s.id());
    // A connection the service ended says nothing more.
    if (r == nullptr || r->closed) return {};
    r->lastActivityMs = nowMillis();
    drop = controls_->takeDrop(r->user, type);
    if (drop == TestControls::Drop::BeforeHandling) {
      s.drop();
      return {};
    }
    // Audio (74) and video (75) frames only when relayed media are kept.
    if (opts_.keepRelayedMedia || (type != 74 && type != 75)) {
      r->frames.push_back(ReceivedFrame{type, m[2], streamId,
                                        std::string(FileRoutes::recordedPayload(type, body))});
    }
    handling_ = s.id();
    try {
      if (chunk && !r->user.empty() && !r->sessionEnded) {
        files_->onFrame(r->user, type, streamId, body, records_, sessions_, forwards, replies);
      } else {
        route(s, r, m.first(12 + len), type, streamId, payload, forwards, replies);
      }
    } catch (const json::exception&) {
      // A member of the wrong type (a number where a name goes): the frame is
      // dropped as malformed, with whatever its handling had begun to send.
      forwards.clear();
      replies.clear();
    }
    handling_ = 0;
    // This device signed itself out: it gets the answer, and then the
    // service closes the connection, which is the confirmation its app
    // waits for. (One that deleted its account keeps the connection for the
    // answer; its app wipes itself and goes.)
    if (r->sessionEnded && type == kLogout) {
      signedOut = true;
      r->closed = true;
      r->closedAtMs = nowMillis();
      if (!r->user.empty()) lastSeen_.emplace_back(r->user, r->closedAtMs);
      presenceChanged_.insert(r->user);
      sessions_.erase(s.id());
    }
    announcePresenceLocked(forwards);
    later = calls_->takeLater();
    changed_.notify_all();
  }
  for (auto& work : later) work();
  for (auto& [target, bytes] : forwards) target->sendFrame(std::move(bytes));
  cutEnded();
  if (signedOut) {
    for (auto& reply : replies) s.sendFrame(std::move(reply));
    s.closeAfterSending();
    return {};
  }
  if (drop == TestControls::Drop::AfterRouting) {
    s.drop();
    return {};
  }
  return replies;
}

void ServiceCore::route(
    Session& s, ConnectionRecord* r, std::span<const uint8_t> frame, uint16_t type,
    uint32_t streamId, const std::string& payload,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& forwards,
    std::vector<std::vector<uint8_t>>& replies) {
  if (handleIdentityFrame(*r, type, payload, replies)) {
    for (const std::string& gone : std::exchange(deletedAccounts_, {})) {
      forgetDeletedAccount({r->user, records_, sessions_, forwards, replies, *identity_, r->id},
                           gone);
    }
  } else if (r->sessionEnded) {
    // Its session is over: nothing it sends goes anywhere.
  } else if (type == kAuth) {
    handleAuth(s, payload, replies);
  } else if (!r->user.empty() && ProfileRoutes::handles(type) &&
             controls_->takeSwallow(r->user, "profile")) {
    // Swallowed by a test: recorded above, never answered.
  } else if (!r->user.empty() && FileRoutes::handles(type)) {
    files_->onFrame(r->user, type, streamId, payload, records_, sessions_, forwards, replies);
    postGroupUploads({r->user, records_, sessions_, forwards, replies, *identity_, r->id});
  } else if (!r->user.empty() && DirectoryRoutes::handles(type) &&
             backups_->onFrame(
                 r->user, payload,
                 [this](const std::string& u, const std::string& pw) {
                   return identity_->passwordMatches(u, pw);
                 },
                 replies)) {
  } else if (!r->user.empty() && DirectoryRoutes::handles(type)) {
    directory_->onFrame(
        r->user, r->id, payload,
        [this](const std::string& u, const std::string& pw) {
          return identity_->passwordMatches(u, pw);
        },
        records_, sessions_, forwards, replies);
  } else if (!r->user.empty() && CallRoutes::handles(type) &&
             calls_->onFrame(*r, frame, type, frame[2], streamId, payload, records_, sessions_,
                             forwards, replies)) {
  } else if (!r->user.empty() && isRelayFrame(type)) {
    relayExternalProtocol(r->user, frame, payload, records_, sessions_, forwards);
  } else if (!r->user.empty() && GroupRoutes::handles(type)) {
    groups_->onFrame({r->user, records_, sessions_, forwards, replies, *identity_, r->id}, type,
                     payload);
  } else if (!r->user.empty() &&
             users_->onFrame({r->user, records_, sessions_, forwards, replies, *identity_, r->id},
                             type, payload)) {
  } else if (!r->user.empty() && PresenceRoutes::handles(type)) {
    presence_->onFrame({r->user, records_, sessions_, forwards, replies, *identity_, r->id}, type,
                       payload);
  } else if (!r->user.empty() && MessagingRoutes::handles(type)) {
    messaging_->onFrame(r->user, r->id, type, payload, records_, sessions_, forwards, replies);
  } else if ((type == kData || type == kRoomMessage) && !r->user.empty()) {
    routeMessage(s, type, payload, forwards, replies);
  }
}

void ServiceCore::forgetDeletedAccount(const RouteContext& ctx, const std::string& user) {
  // Its keys are gone for its peers, what waited for it goes, and its
  // profile says it was deleted.
  directory_->forget(user);
  messaging_->forgetUser(user);
  users_->accountDeleted(ctx, user);
}

std::string ServiceCore::keepIn(const std::string& folder) {
  std::lock_guard lk(mu_);
  // Each start numbers its groups above every earlier start's: from the
  // milliseconds since the epoch, which no run of fewer ids per millisecond
  // reaches before the next start.
  groups_->numberFrom(static_cast<uint64_t>(nowMillis()));
  std::string why = users_->keepProfilesIn(folder + "/profiles");
  if (why.empty()) why = users_->keepPrivacyIn(folder + "/privacy");
  return why;
}

void ServiceCore::postGroupUploads(const RouteContext& ctx) {
  for (const FileRoutes::GroupUpload& up : files_->takeGroupUploads()) {
    json body;
    if (up.kind == "media") {
      json media = kandro::json::parse(up.media).value_or(json());
      if (!media.is_object()) continue;
      media["file_id"] = up.fileId;
      if (!media.contains("size") && up.size > 0) media["size"] = up.size;
      if (!media.contains("mime") && !up.mime.empty()) media["mime"] = up.mime;
      body = {{"media", media}};
    } else {
      body = {{"file", {{"file_id", up.fileId}, {"filename", up.filename}, {"size", up.size}}}};
    }
    if (!ids::isGroupId(up.room)) {
      // A direct media message from the uploader under the file id, routed
      // as the uploader's own message would be (its receipt is not asked).
      const json header = {
          {"to", up.room}, {"message_id", up.fileId}, {"kind", up.kind}, {"ts", nowMillis()}};
      std::vector<std::vector<uint8_t>> unasked;
      messaging_->onFrame(up.owner, 0, kData, header.dump() + '\x1e' + body.dump(), ctx.records,
                          ctx.sessions, ctx.out, unasked);
      continue;
    }
    groups_->fileMessage(ctx, up.room, up.kind, up.fileId, body);
  }
}

void ServiceCore::handleAuth(Session& s, const std::string& payload,
                             std::vector<std::vector<uint8_t>>& replies) {
  std::string token, resumeToken;
  try {
    json j = kandro::json::parse(payload).value_or(json());
    if (j.contains("token") && j["token"].is_string()) token = j["token"].get<std::string>();
    if (j.contains("resume_token") && j["resume_token"].is_string()) {
      resumeToken = j["resume_token"].get<std::string>();
    }
  } catch (const json::exception&) {
  }
  auto it = opts_.tokens.find(token);
  auto refusal = controls_->takeAuthRefusal(token);
  if (!refusal && controls_->failsMode(record(s.id())->mode)) refusal = "transport mode refused";
  if (token.empty() || it == opts_.tokens.end() || refusal) {
    json err = {{"original_type", kAuth}, {"message", refusal.value_or("authentication failed")}};
    replies.push_back(encodeFrame(kError, 0, 0, err.dump()));
    return;
  }
  record(s.id())->user = it->second;
  record(s.id())->token = token;
  try {
    const json j = kandro::json::parse(payload).value_or(json());
    record(s.id())->mediaOnly = j.value("media_only", false);
  } catch (const json::exception&) {
  }
  if (auto scripted = controls_->takeAuthAnswer()) {
    for (auto& [type, text] : *scripted) replies.push_back(encodeFrame(type, 0, 0, text));
    return;
  }
  if (opts_.sendHello) {
    json hello = {{"features", controls_->helloFeatures(opts_.features)},
                  {"limits", {{"profile_media_items", ProfileRoutes::kMaxMediaItems}}},
                  {"moderation", opts_.moderation}};
    replies.push_back(encodeFrame(kHello, 0, 0, hello.dump()));
  }
  if (opts_.sendRoute) {
    // A resume token this user's earlier connection was given resumes that
    // session: the ROUTE hands the same one back.
    std::string resume;
    for (const auto& other : records_) {
      if (!resumeToken.empty() && other.id != s.id() && other.user == it->second &&
          other.resumeToken == resumeToken) {
        resume = resumeToken;
        record(s.id())->resumed = true;
      }
    }
    if (resume.empty()) resume = randomToken();
    record(s.id())->resumeToken = resume;
    json route = {{"peerId", it->second}, {"resumeToken", resume}};
    if (!opts_.echConfig.empty()) route["ech"] = opts_.echConfig;
    replies.push_back(encodeFrame(kRoute, 0, 0, route.dump()));
  }
  if (!record(s.id())->mediaOnly) {
    calls_->signedIn(it->second, replies);
    presenceChanged_.insert(it->second);
  }
}

void ServiceCore::routeMessage(
    Session& s, uint16_t type, std::string_view payload,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
    std::vector<std::vector<uint8_t>>& replies) {
  auto sep = payload.find('\x1e');
  std::string_view headerText = payload.substr(0, sep);
  std::string_view body = sep == std::string_view::npos ? std::string_view() : payload.substr(sep);
  json header;
  try {
    header = kandro::json::parse(headerText).value_or(json());
  } catch (const json::exception&) {
    return;
  }
  if (!header.is_object()) return;
  const std::string from = record(s.id())->user;
  const std::string to = header.value("to", "");
  const std::string messageId = header.value("message_id", "");
  header["from"] = from;
  header["sequence"] = roomSeq_.next();
  std::string forwarded = header.dump();
  forwarded.append(body);

  for (const auto& r : records_) {
    if (r.user != to || r.closed) continue;
    if (auto target = sessions_[r.id].lock()) {
      out.emplace_back(target, encodeFrame(type, 0x04, 1, forwarded));
    }
  }
  json receipt = {{"message_id", messageId}, {"ts", nowMillis()}};
  replies.push_back(encodeFrame(kReceipt, 0, 0, receipt.dump()));
}

void ServiceCore::onPing(Session& s, std::string_view payload) {
  std::lock_guard lk(mu_);
  if (ConnectionRecord* r = record(s.id())) {
    r->lastActivityMs = nowMillis();
    ++r->pings;
    r->pingPayloads.emplace_back(payload);
  }
  changed_.notify_all();
}

void ServiceCore::onClose(Session& s, std::optional<uint16_t> code) {
  std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>> announced;
  {
    std::lock_guard lk(mu_);
    if (ConnectionRecord* r = record(s.id())) {
      // One the service ended keeps the time it ended it.
      if (!r->closed) {
        r->closed = true;
        r->closedAtMs = nowMillis();
        if (!r->user.empty()) identity_->noteLastSeen(r->user, r->closedAtMs);
      }
      r->closeCode = code;
      presenceChanged_.insert(r->user);
    }
    sessions_.erase(s.id());
    announcePresenceLocked(announced);
    changed_.notify_all();
  }
  for (auto& [target, bytes] : announced) target->sendFrame(std::move(bytes));
}

void ServiceCore::endConnectionLocked(ConnectionRecord& r, int64_t atMs) {
  if (r.closed) return;
  presenceChanged_.insert(r.user);
  if (r.id == handling_) {
    r.sessionEnded = true;
    return;
  }
  r.closed = true;
  r.closedAtMs = atMs;
  // The identity service may be in the middle of its own work (a session it
  // ends): it hears of the last seen when that is done.
  if (!r.user.empty()) lastSeen_.emplace_back(r.user, atMs);
  auto it = sessions_.find(r.id);
  if (it == sessions_.end()) return;
  std::shared_ptr<Session> s = it->second.lock();
  sessions_.erase(it);
  if (s) cuts_.push_back(std::move(s));
  changed_.notify_all();
}

void ServiceCore::cutEnded() {
  std::vector<std::shared_ptr<Session>> cuts;
  std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>> announced;
  {
    std::lock_guard lk(mu_);
    cuts.swap(cuts_);
    for (const auto& [user, at] : std::exchange(lastSeen_, {})) identity_->noteLastSeen(user, at);
    announcePresenceLocked(announced);
  }
  for (auto& [target, bytes] : announced) target->sendFrame(std::move(bytes));
  for (auto& s : cuts) s->drop();
}

void ServiceCore::announcePresenceLocked(
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out) {
  std::vector<std::vector<uint8_t>> unasked;
  static const std::string kNobody;
  const RouteContext ctx{kNobody, records_, sessions_, out, unasked, *identity_};
  for (const std::string& user : std::exchange(presenceChanged_, {})) {
    presence_->connectionsChanged(ctx, user);
  }
}

size_t ServiceCore::endSilentConnections(std::chrono::milliseconds silence) {
  size_t ended = 0;
  {
    std::lock_guard lk(mu_);
    const int64_t before = nowMillis() - silence.count();
    for (auto& r : records_) {
      // A bootstrap connection sends nothing while its user reads a mail,
      // and a call's own connection beats only as it drains (its call ends
      // it).
      if (r.closed || r.bootstrap || r.mediaOnly || r.lastActivityMs >= before) continue;
      endConnectionLocked(r, r.lastActivityMs);
      ++ended;
    }
  }
  cutEnded();
  return ended;
}

size_t ServiceCore::noteLiveActivity(std::chrono::milliseconds coarseness) {
  std::lock_guard lk(mu_);
  size_t noted = 0;
  for (auto& r : records_) {
    if (r.closed || r.sessionEnded || r.bootstrap || r.mediaOnly || r.user.empty()) continue;
    if (r.activityNotedMs != 0 && r.lastActivityMs - r.activityNotedMs < coarseness.count()) {
      continue;
    }
    identity_->noteLastSeen(r.user, r.lastActivityMs);
    r.activityNotedMs = r.lastActivityMs;
    ++noted;
  }
  return noted;
}

void ServiceCore::setSendRoute(bool on) {
  std::lock_guard lk(mu_);
  opts_.sendRoute = on;
}

bool ServiceCore::knowsToken(const std::string& token) const {
  std::lock_guard lk(mu_);
  return !token.empty() && opts_.tokens.count(token) > 0;
}

std::vector<ConnectionRecord> ServiceCore::snapshot() const {
  std::lock_guard lk(mu_);
  return records_;
}

bool ServiceCore::waitUntil(const std::function<bool(const std::vector<ConnectionRecord>&)>& pred,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock lk(mu_);
  return changed_.wait_for(lk, timeout, [&] { return pred(records_); });
}

std::shared_ptr<Session> ServiceCore::session(uint64_t id) const {
  std::lock_guard lk(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.lock();
}

}  // namespace kandro::testing

namespace kandro::testing {

std::vector<ReceivedFrame> ServiceCore::relayedMedia() const {
  std::lock_guard lk(mu_);
  return calls_->relayed();
}

void ServiceCore::adoptCall(const std::string& callID, const std::string& room,
                            const std::string& caller, const std::string& callee,
                            ServiceCore& from) {
  std::lock_guard lk(mu_);
  calls_->adopt(callID, room, caller, callee, from);
}

void ServiceCore::relayFromPeer(const std::string& room, std::vector<uint8_t> encoded) {
  CallRoutes::Out out;
  {
    std::lock_guard lk(mu_);
    calls_->relayFromPeer(room, encoded, sessions_, out);
  }
  for (auto& [target, bytes] : out) target->sendFrame(std::move(bytes));
}

void ServiceCore::timeOutUnanswered(const std::string& callID) {
  CallRoutes::Out out;
  {
    std::lock_guard lk(mu_);
    calls_->timeOutUnanswered(callID, records_, sessions_, out);
  }
  for (auto& [target, bytes] : out) target->sendFrame(std::move(bytes));
}

bool ServiceCore::timeOutCall(const std::string& callID) {
  CallRoutes::Out out;
  bool known = false;
  {
    std::lock_guard lk(mu_);
    known = calls_->timeOut(callID, records_, sessions_, out);
  }
  for (auto& [target, bytes] : out) target->sendFrame(std::move(bytes));
  return known;
}

}  // namespace kandro::testing
