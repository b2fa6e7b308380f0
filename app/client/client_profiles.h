// `ClientProfiles`: the profile, contact book and privacy requests of one
// KandroClient, part of the client.
//
// Each reads the handle at the call, answers the SDK's request id (none on
// failure, also when an argument cannot be encoded) and never throws or logs;
// the answers come through the profile-result, avatar-result,
// profile-media-result and contacts-changes handlers. An empty user id names
// the signed-in user; a known revision of 0 asks unconditionally.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kandro::app {

class ClientProfiles {
 public:
  explicit ClientProfiles(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  ClientProfiles(const ClientProfiles&) = delete;
  ClientProfiles& operator=(const ClientProfiles&) = delete;

  std::optional<QString> getProfileMediaThumbs(const QString& userId, const QStringList& mediaIds);
  std::optional<QString> orderProfileMedia(const QStringList& mediaIds);
  // User id -> the revision already known (0: ask unconditionally).
  std::optional<QString> getProfiles(const std::map<QString, uint64_t>& knownRevs);
  std::optional<QString> getProfile(const QString& userId, uint64_t knownRev);
  std::optional<QString> setProfile(const QString& profileJSON);
  std::optional<QString> deleteAvatar();
  std::optional<QString> getAvatar(const QString& userId, uint64_t knownRev);
  // None also for a buffer the C interface's length cannot carry.
  std::optional<QString> putProfileMedia(const QByteArray& bytes);
  std::optional<QString> deleteProfileMedia(const QString& mediaId);
  std::optional<QString> getProfileMedia(const QString& userId, const QString& mediaId);
  // Whether the service offered profile media at its latest handshake.
  bool serverSupportsProfileMedia();
  // Contact book and block list requests. Texts are passed as given (UTF-8
  // JSON).
  std::optional<QString> syncContacts(const QString& cursorJSON);
  std::optional<QString> upsertContacts(const QString& recordsJSON);
  std::optional<QString> deleteContacts(const QString& idsJSON, int64_t updatedAt);
  std::optional<QString> blockUser(const QString& userId, bool block);
  // set false asks for the current choice; true stores `hideActivity`.
  std::optional<QString> presencePrivacy(bool set, bool hideActivity);
  bool serverSupportsBlockList();
  // The service's limit on profile media items (0 when unknown).
  int serverProfileMediaItems();
  // isPublic: none leaves the setting unchanged.
  std::optional<QString> putAvatarOnColor(const QByteArray& picture, const QString& color,
                                          std::optional<bool> isPublic = std::nullopt);

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app
