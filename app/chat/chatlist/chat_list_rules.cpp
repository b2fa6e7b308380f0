#include "app/chat/chatlist/chat_list_rules.h"

#include <unordered_set>

#include <QTextBoundaryFinder>

#include "app/texts/localized.h"

namespace kandro::chat {

using store::ChatKind;

QString avatarInitial(const QString& title) {
  if (title.isEmpty()) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
  const auto end = finder.toNextBoundary();
  return title.left(end > 0 ? end : 1);
}

bool chatMatches(const store::Chat& chat, const QString& searchText) {
  if (searchText.isEmpty()) return true;
  return QString::fromStdString(chat.title()).contains(searchText, Qt::CaseInsensitive) ||
         QString::fromStdString(chat.peerKandroId()).contains(searchText, Qt::CaseInsensitive);
}

std::vector<std::string> joinedPeerIds(const std::vector<store::ChatPtr>& chats) {
  std::vector<std::string> out;
  for (const auto& chat : chats) {
    if (!chat->groupState()) out.push_back(chat->peerKandroId());
  }
  return out;
}

QStringList foundPeople(const std::vector<std::string>& results, const std::string& selfId,
                        const std::vector<store::ChatPtr>& chats) {
  const auto ids = joinedPeerIds(chats);
  const std::unordered_set<std::string> joined(ids.begin(), ids.end());
  QStringList out;
  for (const auto& id : results) {
    if (id == selfId || joined.count(id) > 0) continue;
    out.append(QString::fromStdString(id));
  }
  return out;
}

std::vector<app::GroupInfoWire> foundChannels(const std::vector<app::GroupInfoWire>& results,
                                              const std::vector<store::ChatPtr>& chats) {
  const auto ids = joinedPeerIds(chats);
  const std::unordered_set<std::string> joined(ids.begin(), ids.end());
  std::vector<app::GroupInfoWire> out;
  for (const auto& channel : results) {
    if (joined.count(channel.roomId) == 0) out.push_back(channel);
  }
  return out;
}

bool isOpenRoom(const store::Chat& chat) {
  return chat.kind() != ChatKind::direct && !chat.groupState();
}

bool ownsOpenRoom(const store::Chat& chat) {
  return isOpenRoom(chat) && chat.groupRole() == std::optional<std::string>("owner");
}

DeleteItem deleteItem(const store::Chat& chat) {
  if (isOpenRoom(chat) && !ownsOpenRoom(chat)) {
    return {localized("Leave"), QStringLiteral("rectangle.portrait.and.arrow.right")};
  }
  return {localized("Delete"), QStringLiteral("trash")};
}

ConfirmText deleteAlertText(const store::Chat* chat) {
  const ChatKind kind = chat ? chat->kind() : ChatKind::direct;
  switch (kind) {
    case ChatKind::channel:
      return {localized("Remove Channel"),
              localized("The channel and its posts are removed from this device."),
              localized("Delete")};
    case ChatKind::group:
      return {localized("Remove Group"),
              localized("The group and its messages are removed from this device."),
              localized("Delete")};
    case ChatKind::direct:
      break;
  }
  return {localized("Delete Chat"),
          localized("The chat and its messages are removed from all your devices. The other "
                    "person keeps theirs."),
          localized("Delete")};
}

ConfirmText closeAlertText(const store::Chat* chat) {
  if (!chat) return {};
  const bool channel = chat->kind() == ChatKind::channel;
  if (ownsOpenRoom(*chat)) {
    if (channel) {
      return {localized("Delete Channel"),
              localized("The channel, its posts and files are removed for every subscriber at "
                        "once. This cannot be undone."),
              localized("Delete for Everyone")};
    }
    return {localized("Delete Group"),
            localized("The group, its messages and files are removed for every member at once. "
                      "This cannot be undone."),
            localized("Delete for Everyone")};
  }
  if (channel) {
    return {localized("Leave Channel"), localized("You will stop receiving this channel's posts."),
            localized("Leave")};
  }
  return {localized("Leave Group"), localized("You will stop receiving this group's messages."),
          localized("Leave")};
}

}  // namespace kandro::chat
