#include "app/chat/chatlist/chat_search.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

#include <algorithm>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/chat/chatlist/peer_id_search.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

namespace {

// Characters as the user sees them: an emoji with a skin tone or a letter
// with a combining accent counts once.
int visibleCharacters(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

}  // namespace

ChatSearch::ChatSearch(ChatListModel& list) : QObject(&list), list_(list) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSearchDelayMs);
  connect(&timer_, &QTimer::timeout, this, &ChatSearch::runSearch);
}

void ChatSearch::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged();
  // Any change drops the search that has not gone out yet.
  timer_.stop();
  const QString trimmed = text.trimmed();
  const ChatViewModel* chatVM = list_.chatViewModel();
  if (visibleCharacters(trimmed) > 2 && chatVM && chatVM->session().connected()) {
    pending_ = trimmed;
    timer_.start();
  } else {
    clearResults();
  }
  emit textApplied();
}

void ChatSearch::runSearch() {
  const ChatViewModel* chatVM = list_.chatViewModel();
  if (!chatVM) return;
  const auto& client = chatVM->session().client();
  if (!client) return;
  const auto send = searchUsers_ ? searchUsers_ : searchThroughSdk;
  send(client->handle(), pending_.toStdString());
}

void ChatSearch::clearResults() {
  state::AppViewModel* appVM = list_.appViewModel();
  if (!appVM) return;
  if (appVM->search().users().empty() && appVM->search().channels().empty()) return;
  appVM->search().setResults({}, {});
}

QVariantList ChatSearch::foundChannels() const {
  QVariantList out;
  for (const auto& channel : foundChannels_) {
    const QString title = QString::fromStdString(channel.name.value_or(std::string()));
    out.append(QVariantMap{{"roomId", QString::fromStdString(channel.roomId)},
                           {"title", title},
                           {"initial", avatarInitial(title)},
                           {"members", static_cast<double>(channel.members.value_or(0))}});
  }
  return out;
}

void ChatSearch::setFound(QStringList people, std::vector<app::GroupInfoWire> channels) {
  const bool changed =
      people != foundPeople_ || channels.size() != foundChannels_.size() ||
      !std::equal(channels.begin(), channels.end(), foundChannels_.begin(),
                  [](const auto& a, const auto& b) {
                    return a.roomId == b.roomId && a.name == b.name && a.members == b.members;
                  });
  foundPeople_ = std::move(people);
  foundChannels_ = std::move(channels);
  if (changed) emit foundChanged();
}

}  // namespace kandro::chat
