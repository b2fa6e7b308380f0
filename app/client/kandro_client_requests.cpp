// KandroClient: the request operations that turn app values into the C
// interface's arguments and its answers back into app values.
#include <future>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/client/kandro_client.h"
#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

using nlohmann::json;

// A JSON text for the SDK; none when a text in it is not valid UTF-8.
std::optional<std::string> dump(const json& j) {
  try {
    return j.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

json stringArray(const QStringList& items) {
  json j = json::array();
  for (const QString& s : items) j.push_back(s.toStdString());
  return j;
}

std::string utf8(const QString& s) { return s.toStdString(); }

// Runs a blocking identity-service call on a thread of its own and waits for
// it, so that the caller's thread never runs the SDK call itself.
std::optional<QString> detached(std::function<char*()> call) {
  return std::async(std::launch::async, [call = std::move(call)] { return takeText(call()); })
      .get();
}

}  // namespace

VideoSendTarget decodeVideoTarget(int64_t packed) {
  VideoSendTarget t;
  if (packed < 0) return t;
  const auto v = static_cast<uint64_t>(packed);
  t.bitrate = static_cast<uint32_t>(v & 0xffffffffu);
  t.frameDivisor = static_cast<uint32_t>((v >> 32) & 0xffu);
  if (t.frameDivisor == 0) t.frameDivisor = 1;
  t.paused = ((v >> 40) & 1u) != 0;
  const auto step = static_cast<uint32_t>((v >> 41) & 0xfu);
  if (step != 0) t.qualityStep = step - 1;
  t.audioLossPercent = static_cast<uint32_t>((v >> 48) & 0xffu);
  t.audioBitrate = static_cast<uint32_t>((v >> 56) & 0x7fu) * 1000u;
  return t;
}

bool KandroClient::sendMedia(const QString& peerId, const QString& path,
                             const MediaPayload& media) {
  const std::optional<std::string> meta = media.jsonString();
  if (!meta) return false;
  std::string peer = utf8(peerId), file = utf8(path), doc = *meta;
  return Kandro_SendMedia(handle_.load(), peer.data(), file.data(), doc.data()) == 0;
}

std::optional<QString> KandroClient::getProfileMediaThumbs(const QString& userId,
                                                           const QStringList& mediaIds) {
  const std::optional<std::string> ids = dump(stringArray(mediaIds));
  if (!ids) return std::nullopt;
  std::string user = utf8(userId), list = *ids;
  return takeText(Kandro_GetProfileMediaThumbs(handle_.load(), user.data(), list.data()));
}

std::optional<QString> KandroClient::orderProfileMedia(const QStringList& mediaIds) {
  const std::optional<std::string> ids = dump(stringArray(mediaIds));
  if (!ids) return std::nullopt;
  std::string list = *ids;
  return takeText(Kandro_OrderProfileMedia(handle_.load(), list.data()));
}

std::optional<QString> KandroClient::getProfiles(const std::map<QString, uint64_t>& knownRevs) {
  json revs = json::object();
  for (const auto& [user, rev] : knownRevs) revs[user.toStdString()] = rev;
  const std::optional<std::string> doc = dump(revs);
  if (!doc) return std::nullopt;
  std::string text = *doc;
  return takeText(Kandro_GetProfiles(handle_.load(), text.data()));
}

std::optional<QString> KandroClient::getProfile(const QString& userId, uint64_t knownRev) {
  std::string user = utf8(userId);
  return takeText(Kandro_GetProfile(handle_.load(), user.data(), knownRev));
}

std::optional<QString> KandroClient::setProfile(const QString& profileJSON) {
  std::string doc = utf8(profileJSON);
  return takeText(Kandro_SetProfile(handle_.load(), doc.data()));
}

std::optional<QString> KandroClient::deleteAvatar() {
  return takeText(Kandro_DeleteAvatar(handle_.load()));
}

std::optional<QString> KandroClient::getAvatar(const QString& userId, uint64_t knownRev) {
  std::string user = utf8(userId);
  return takeText(Kandro_GetAvatar(handle_.load(), user.data(), knownRev));
}

std::optional<QString> KandroClient::putProfileMedia(const QByteArray& bytes) {
  if (bytes.size() > std::numeric_limits<int>::max()) return std::nullopt;
  // The SDK copies the bytes before it returns.
  return takeText(Kandro_PutProfileMedia(handle_.load(), const_cast<char*>(bytes.constData()),
                                         static_cast<int>(bytes.size())));
}

std::optional<QString> KandroClient::deleteProfileMedia(const QString& mediaId) {
  std::string id = utf8(mediaId);
  return takeText(Kandro_DeleteProfileMedia(handle_.load(), id.data()));
}

std::optional<QString> KandroClient::getProfileMedia(const QString& userId,
                                                     const QString& mediaId) {
  std::string user = utf8(userId), id = utf8(mediaId);
  return takeText(Kandro_GetProfileMedia(handle_.load(), user.data(), id.data()));
}

bool KandroClient::serverSupportsProfileMedia() {
  return Kandro_ServerSupportsProfileMedia(handle_.load()) == 1;
}

std::optional<QString> KandroClient::syncContacts(const QString& cursorJSON) {
  std::string cursor = utf8(cursorJSON);
  return takeText(Kandro_SyncContacts(handle_.load(), cursor.data()));
}

std::optional<QString> KandroClient::upsertContacts(const QString& recordsJSON) {
  std::string records = utf8(recordsJSON);
  return takeText(Kandro_UpsertContacts(handle_.load(), records.data()));
}

std::optional<QString> KandroClient::deleteContacts(const QString& idsJSON, int64_t updatedAt) {
  std::string ids = utf8(idsJSON);
  return takeText(Kandro_DeleteContacts(handle_.load(), ids.data(), updatedAt));
}

std::optional<QString> KandroClient::blockUser(const QString& userId, bool block) {
  std::string user = utf8(userId);
  return takeText(Kandro_BlockUser(handle_.load(), user.data(), block ? 1 : 0));
}

std::optional<QString> KandroClient::presencePrivacy(bool set, bool hideActivity) {
  return takeText(Kandro_PresencePrivacy(handle_.load(), set ? 1 : 0, hideActivity ? 1 : 0));
}

bool KandroClient::serverSupportsBlockList() {
  return Kandro_ServerSupportsBlockList(handle_.load()) == 1;
}

int KandroClient::serverProfileMediaItems() {
  return Kandro_ServerProfileMediaItems(handle_.load());
}

std::optional<QString> KandroClient::putAvatarOnColor(const QByteArray& picture,
                                                      const QString& color,
                                                      std::optional<bool> isPublic) {
  const int flag = !isPublic ? -1 : (*isPublic ? 1 : 0);
  std::string colour = utf8(color);
  // The SDK copies the bytes before it returns.
  return takeText(Kandro_PutAvatarOnColor(handle_.load(), const_cast<char*>(picture.constData()),
                                          static_cast<int>(picture.size()), flag, colour.data()));
}

std::optional<QString> KandroClient::terms(const QString& version) {
  const unsigned long long h = handle_.load();
  return detached([h, text = utf8(version)]() mutable { return Kandro_Terms(h, text.data()); });
}

std::optional<QString> KandroClient::sessions() {
  const unsigned long long h = handle_.load();
  return detached([h] { return Kandro_Sessions(h); });
}

std::optional<QString> KandroClient::remoteLogout(const QString& requestJSON) {
  const unsigned long long h = handle_.load();
  return detached(
      [h, text = utf8(requestJSON)]() mutable { return Kandro_RemoteLogout(h, text.data()); });
}

}  // namespace kandro::app
