// `GroupMessages`: what members write in groups and channels as it arrives:
// texts, media and files, channel posts, and the edits, votes, reactions,
// hidden and shown posts and deletions of what was sent. Each becomes one
// stored row per wire id; a repeated wire id refreshes only a row of the
// same sender.
//
// Thread safety: main thread only. Work queued for a later turn holds it
// through a QPointer.
#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "app/groups/group_context.h"
#include "app/store/post_records.h"

namespace kandro::groups {

class GroupService;

class GroupMessages : public QObject {
 public:
  GroupMessages(GroupService& groups, GroupContext& context);
  ~GroupMessages() override;

  void handleText(store::Chat& chat, const app::GroupNotice& notice, const std::string& sender,
                  store::Date date, bool replay);
  void handleMedia(const std::string& kind, store::Chat& chat, const app::GroupNotice& notice,
                   const std::string& sender, store::Date date, bool replay);
  // An incoming post: the new row (in the context, not saved), or null when
  // nothing new was stored.
  store::MessagePtr handlePost(store::Chat& chat, const app::GroupNotice& notice,
                               const std::string& sender, store::Date date);
  static std::optional<store::PostBody> decodePostBody(const std::string& body);
  void handleMessageEvent(const std::string& kind, store::Chat& chat,
                          const app::GroupNotice& notice, const std::string& sender,
                          store::Date at);
  // A new row: the chat's last activity, and for an incoming one outside a
  // history page its unread count, sound, notification and list refresh.
  void noteActivity(store::Chat& chat, const store::KandroChatMessage& row, bool replay);

 private:
  bool sameAuthor(const store::Chat& chat, const store::KandroChatMessage& row,
                  const std::string& sender) const;
  // A reaction or vote on a post whose counts the service keeps: the post's
  // counts are asked for again at once (batched with others), so that they
  // change while the chat is open. Nothing for history pages and replays;
  // while the room pages its history, one newer than the room's cursor when
  // the page was asked for came in live and is asked for once the page is in.
  void recountLater(const store::Chat& chat, const std::string& messageId,
                    const app::GroupNotice& notice);

  GroupService& groups_;
  GroupContext& context_;
};

}  // namespace kandro::groups
