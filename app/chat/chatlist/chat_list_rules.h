// The decisions of the chat list that do not depend on the screen: which
// chats the search text keeps, which server results are new to the user, and
// which delete item and which confirmation a chat gets, with their texts.
//
// Thread safety: pure functions over the given values (the texts are looked
// up in the app-language bundle, which is safe anywhere); the chats are live
// models, so callers stay on the store's thread.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

// The avatar initial of a title: its first user-perceived character ("" for
// an empty title).
QString avatarInitial(const QString& title);

// Whether the chat stays listed for the search text: its title, then its
// peer id, contains the text as typed (blanks included), ignoring letter case
// but not accents. An empty text keeps every chat.
bool chatMatches(const store::Chat& chat, const QString& searchText);

// The ids of the chats that the user takes part in: one-to-one chats and
// rooms without a group state.
std::vector<std::string> joinedPeerIds(const std::vector<store::ChatPtr>& chats);

// The found users, in their order, without the own user and without peers
// that are already joined.
QStringList foundPeople(const std::vector<std::string>& results, const std::string& selfId,
                        const std::vector<store::ChatPtr>& chats);
// The found channels, in their order, without rooms that are already joined.
std::vector<app::GroupInfoWire> foundChannels(const std::vector<app::GroupInfoWire>& results,
                                              const std::vector<store::ChatPtr>& chats);

// A group or channel without a group state.
bool isOpenRoom(const store::Chat& chat);
// An open room whose role is exactly "owner".
bool ownsOpenRoom(const store::Chat& chat);

struct DeleteItem {
  QString label;   // "Delete" or "Leave"
  QString symbol;  // the system symbol's name
};
DeleteItem deleteItem(const store::Chat& chat);

struct ConfirmText {
  QString title;
  QString message;
  QString confirm;  // the destructive button
};
// The delete alert of a chat that is not an open room; null: as a direct chat.
ConfirmText deleteAlertText(const store::Chat* chat);
// The close alert of an open room; null: empty texts.
ConfirmText closeAlertText(const store::Chat* chat);

}  // namespace kandro::chat
