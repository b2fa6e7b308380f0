#include "app/groups/group_info_texts.h"

#include "app/chat/chatlist/chat_list_rules.h"
#include "app/groups/group_info_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {
namespace {

QString text(const std::optional<std::string>& value) {
  return QString::fromStdString(value.value_or(std::string()));
}

}  // namespace

QString GroupInfoTexts::screenTitle() const {
  return chat::localized(info_.isChannel() ? "Channel Info" : "Group Info");
}

QString GroupInfoTexts::groupTitle() const {
  const store::ChatPtr c = info_.chat();
  return c ? QString::fromStdString(c->title()) : QString();
}

QString GroupInfoTexts::initial() const { return chat::avatarInitial(groupTitle()); }

QString GroupInfoTexts::subtitle() const {
  const store::ChatPtr c = info_.chat();
  const std::int64_t count = c ? c->groupMembers().value_or(0) : 0;
  return info_.isChannel()
             ? chat::localizedCount("Channel · %lld subscriber", "Channel · %lld subscribers",
                                    count)
             : chat::localizedCount("Group · %lld member", "Group · %lld members", count);
}

QString GroupInfoTexts::description() const {
  const store::ChatPtr c = info_.chat();
  return c ? text(c->groupDesc()) : QString();
}

QString GroupInfoTexts::stateLine() const {
  const store::ChatPtr c = info_.chat();
  if (!c || !c->groupState()) return {};
  if (*c->groupState() == "deleted") {
    return chat::localized(info_.isChannel() ? "This channel was deleted"
                                             : "This group was deleted");
  }
  return chat::localized("You are no longer here");
}

QString GroupInfoTexts::membersHeader() const {
  return chat::localized(info_.isChannel() ? "Subscribers" : "Members");
}

QString GroupInfoTexts::addLabel() const {
  return chat::localized(info_.isChannel() ? "Add Subscribers" : "Add Members");
}

QString GroupInfoTexts::leaveLabel() const {
  return chat::localized(info_.isChannel() ? "Leave Channel" : "Leave Group");
}

QString GroupInfoTexts::leaveMessage() const {
  return chat::localized(info_.isChannel() ? "You will stop receiving this channel's posts."
                                           : "You will stop receiving this group's messages.");
}

QString GroupInfoTexts::deleteLabel() const {
  return chat::localized(info_.isChannel() ? "Delete Channel" : "Delete Group");
}

QString GroupInfoTexts::deleteMessage() const {
  return chat::localized(info_.isChannel()
                             ? "The channel, its posts and files are removed for every "
                               "subscriber at once. This cannot be undone."
                             : "The group, its messages and files are removed for every "
                               "member at once. This cannot be undone.");
}

QString GroupInfoTexts::removeTitle() const {
  return chat::localized(info_.isChannel() ? "Remove from Channel" : "Remove from Group");
}

}  // namespace kandro::groups
