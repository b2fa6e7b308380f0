// `GroupEncryption`: which rooms are end-to-end encrypted, their sealed
// cards, and the operations whose path depends on it: creating an encrypted
// group and editing a group's name, description and picture. An encrypted
// group's name and picture travel only sealed, so the plain "meta" and
// "avatar" requests are sent only for a group the SDK says is not
// encrypted.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/groups/group_context.h"
#include "app/people/profiles/profile_draft.h"

namespace kandro::groups {

class GroupService;

class GroupEncryption : public QObject {
  Q_OBJECT

 public:
  GroupEncryption(GroupService& groups, GroupContext& context);
  ~GroupEncryption() override;

  // Creates an end-to-end encrypted group: `done` gets the stored chat, or
  // null and the failure.
  void createEncrypted(const std::string& name, const std::string& desc,
                       const std::vector<std::string>& members,
                       std::function<void(store::ChatPtr, GroupFailure)> done);
  // A new name and description: sealed in the card of an encrypted group,
  // else the "meta" operation. `done` gets none, or the failure text.
  void editInfo(const std::string& roomId, const std::string& name, const std::string& desc,
                GroupTextDone done);
  // A picture, else a colour (with an emoji when given), else no avatar.
  void setAvatarStyle(const std::string& roomId, const profile::ProfileDraft& avatar,
                      GroupTextDone done);

  // Whether the attached client can create encrypted groups; false without
  // one. Tests put their own answer.
  bool encryptedGroupsSupported();
  void setEncryptedGroupsCheck(std::function<bool()> check) {
    encryptedGroupsCheck_ = std::move(check);
  }
  bool isEncrypted(const std::string& roomId);
  // Records the room as encrypted; the first time, `roomEncrypted` follows.
  void noteEncrypted(const std::string& roomId);
  // Whether to take the encrypted path, asked of the SDK again; none when
  // that cannot be known (no client), and then nothing may be sent.
  std::optional<bool> encryptedNow(const std::string& roomId);
  // Waits for the result of an encrypted-group call that gave `reqId`; no id
  // answers at once with the template refused.
  void awaitExport(const std::optional<std::string>& reqId, const app::GroupOpPayload& request,
                   GroupReply done);

  // A sealed card of the room that opened here; its key opens the room's
  // sealed picture.
  void noteCard(const std::string& roomId, const std::string& card);
  std::optional<std::string> sealedCard(const std::string& roomId) const;
  // An encrypted room whose name is not known is "sealed" until it is.
  void refreshSealedState(store::Chat& chat);

 signals:
  // A room became known as end-to-end encrypted.
  void roomEncrypted(const QString& roomId);

 private:
  GroupService& groups_;
  GroupContext& context_;
  std::function<bool()> encryptedGroupsCheck_;
  std::set<std::string> encryptedRooms_, openRooms_, cardRead_;
  std::map<std::string, std::string> sealedCards_;
};

}  // namespace kandro::groups
