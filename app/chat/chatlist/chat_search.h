// `ChatSearch`: the search of the chats column (`ChatListModel::search`):
// the search text the rows are kept to, the service search it starts, and
// the people and channels that search found, less those the user already
// chats with.
//
// A change of the text starts a service search `kSearchDelayMs` after the
// last change when the trimmed text has more than two characters (as the
// user sees them) and the chat view model is connected; otherwise it clears
// the results. The list keeps its rows and the found sets to the text; this
// part holds what they show.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include "app/client/callback_payloads.h"

namespace kandro::chat {

class ChatListModel;

class ChatSearch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The search of a ChatListModel")
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QStringList foundPeople READ foundPeople NOTIFY foundChanged)
  Q_PROPERTY(QVariantList foundChannels READ foundChannels NOTIFY foundChanged)

 public:
  // The delay between the last change of the search text and the search.
  static constexpr int kSearchDelayMs = 300;

  // `list` owns the part and outlives it.
  explicit ChatSearch(ChatListModel& list);

  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    searchUsers_ = std::move(fn);
  }

  const QString& text() const { return text_; }
  void setText(const QString& text);
  QStringList foundPeople() const { return foundPeople_; }
  // Each {roomId, title, initial, members}.
  QVariantList foundChannels() const;
  bool foundNothing() const { return foundPeople_.isEmpty() && foundChannels_.empty(); }
  // Takes the found people and channels; emits `foundChanged` when they
  // differ from those held.
  void setFound(QStringList people, std::vector<app::GroupInfoWire> channels);

 signals:
  void textChanged();
  void foundChanged();
  // After `textChanged`, once the service search has been started or its
  // results cleared: the rows follow the new text.
  void textApplied();

 private:
  void runSearch();
  void clearResults();

  ChatListModel& list_;
  std::function<void(std::int64_t, const std::string&)> searchUsers_;
  QString text_;
  QTimer timer_;
  QString pending_;
  QStringList foundPeople_;
  std::vector<app::GroupInfoWire> foundChannels_;
};

}  // namespace kandro::chat
