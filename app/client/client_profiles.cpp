// The profile, contact book and privacy requests, which turn app values into
// the C interface's arguments and its answers back into app values.
#include "app/client/client_profiles.h"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace

std::optional<QString> ClientProfiles::getProfileMediaThumbs(const QString& userId,
                                                             const QStringList& mediaIds) {
  const std::optional<std::string> ids = dump(stringArray(mediaIds));
  if (!ids) return std::nullopt;
  std::string user = utf8(userId), list = *ids;
  return takeText(Kandro_GetProfileMediaThumbs(handle_.load(), user.data(), list.data()));
}

std::optional<QString> ClientProfiles::orderProfileMedia(const QStringList& mediaIds) {
  const std::optional<std::string> ids = dump(stringArray(mediaIds));
  if (!ids) return std::nullopt;
  std::string list = *ids;
  return takeText(Kandro_OrderProfileMedia(handle_.load(), list.data()));
}

std::optional<QString> ClientProfiles::getProfiles(const std::map<QString, uint64_t>& knownRevs) {
  json revs = json::object();
  for (const auto& [user, rev] : knownRevs) revs[user.toStdString()] = rev;
  const std::optional<std::string> doc = dump(revs);
  if (!doc) return std::nullopt;
  std::string text = *doc;
  return takeText(Kandro_GetProfiles(handle_.load(), text.data()));
}

std::optional<QString> ClientProfiles::getProfile(const QString& userId, uint64_t knownRev) {
  std::string user = utf8(userId);
  return takeText(Kandro_GetProfile(handle_.load(), user.data(), knownRev));
}

std::optional<QString> ClientProfiles::setProfile(const QString& profileJSON) {
  std::string doc = utf8(profileJSON);
  return takeText(Kandro_SetProfile(handle_.load(), doc.data()));
}

std::optional<QString> ClientProfiles::deleteAvatar() {
  return takeText(Kandro_DeleteAvatar(handle_.load()));
}

std::optional<QString> ClientProfiles::getAvatar(const QString& userId, uint64_t knownRev) {
  std::string user = utf8(userId);
  return takeText(Kandro_GetAvatar(handle_.load(), user.data(), knownRev));
}

std::optional<QString> ClientProfiles::putProfileMedia(const QByteArray& bytes) {
  if (bytes.size() > std::numeric_limits<int>::max()) return std::nullopt;
  // The SDK copies the bytes before it returns.
  return takeText(Kandro_PutProfileMedia(handle_.load(), const_cast<char*>(bytes.constData()),
                                         static_cast<int>(bytes.size())));
}

std::optional<QString> ClientProfiles::deleteProfileMedia(const QString& mediaId) {
  std::string id = utf8(mediaId);
  return takeText(Kandro_DeleteProfileMedia(handle_.load(), id.data()));
}

std::optional<QString> ClientProfiles::getProfileMedia(const QString& userId,
                                                       const QString& mediaId) {
  std::string user = utf8(userId), id = utf8(mediaId);
  return takeText(Kandro_GetProfileMedia(handle_.load(), user.data(), id.data()));
}

bool ClientProfiles::serverSupportsProfileMedia() {
  return Kandro_ServerSupportsProfileMedia(handle_.load()) == 1;
}

std::optional<QString> ClientProfiles::syncContacts(const QString& cursorJSON) {
  std::string cursor = utf8(cursorJSON);
  return takeText(Kandro_SyncContacts(handle_.load(), cursor.data()));
}

std::optional<QString> ClientProfiles::upsertContacts(const QString& recordsJSON) {
  std::string records = utf8(recordsJSON);
  return takeText(Kandro_UpsertContacts(handle_.load(), records.data()));
}

std::optional<QString> ClientProfiles::deleteContacts(const QString& idsJSON, int64_t updatedAt) {
  std::string ids = utf8(idsJSON);
  return takeText(Kandro_DeleteContacts(handle_.load(), ids.data(), updatedAt));
}

std::optional<QString> ClientProfiles::blockUser(const QString& userId, bool block) {
  std::string user = utf8(userId);
  return takeText(Kandro_BlockUser(handle_.load(), user.data(), block ? 1 : 0));
}

std::optional<QString> ClientProfiles::presencePrivacy(bool set, bool hideActivity) {
  return takeText(Kandro_PresencePrivacy(handle_.load(), set ? 1 : 0, hideActivity ? 1 : 0));
}

bool ClientProfiles::serverSupportsBlockList() {
  return Kandro_ServerSupportsBlockList(handle_.load()) == 1;
}

int ClientProfiles::serverProfileMediaItems() {
  return Kandro_ServerProfileMediaItems(handle_.load());
}

std::optional<QString> ClientProfiles::putAvatarOnColor(const QByteArray& picture,
                                                        const QString& color,
                                                        std::optional<bool> isPublic) {
  const int flag = !isPublic ? -1 : (*isPublic ? 1 : 0);
  std::string colour = utf8(color);
  // The SDK copies the bytes before it returns.
  return takeText(Kandro_PutAvatarOnColor(handle_.load(), const_cast<char*>(picture.constData()),
                                          static_cast<int>(picture.size()), flag, colour.data()));
}

}  // namespace kandro::app
