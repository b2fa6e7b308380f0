// `PeerIdSearch`: a typed Kandro ID with the people it may mean, shared by
// the sheets where the user names a person by ID (a new chat, a forward).
//
// `text` is the ID field's text. Every write that changes it is taken as an
// edit of the field: the text is lower-cased and kept to a-z, 0-9 and "_"
// (whole characters: an accented letter or an emoji goes entirely), and a
// user search is scheduled. A search goes out 300 ms after the last edit,
// only for 4 characters or more and not for the ID picked last from a list;
// every other edit clears the app state's user-search results at once. The
// answer arrives in the app state (`userSearchResults`), whichever screen
// asked, and results of an earlier text stay until it is replaced.
//
// `matchingContacts` are the app state's contacts whose name (without regard
// to case) or Kandro ID contains the text; `otherMatches` are the search
// results that are not contacts. Both are empty while the text is empty or
// is the picked ID, and both leave out the excluded ID when one is set. Each
// contact is a map with `contactId`, `kandroId`, `title` (the display name,
// else the ID), `subtitle` (the ID when a display name is shown, else "")
// and `initial` (the title's first character).
//
// Without a chat view model, or while it has no client, searches end
// silently.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

class ChatViewModel;

// Asks the SDK of client HANDLE for the users matching TEXT; the answer comes
// through the client's user search handler.
void searchThroughSdk(std::int64_t handle, const std::string& text);

// Empties the people the app state's user search found, keeping the
// channels (they belong to the chat list's search). Nothing without an app
// state.
void clearFoundPeople(state::AppViewModel* app);

class PeerIdSearch : public QObject {
  Q_OBJECT

 public:
  // The pause after the last edit before the search goes out.
  static constexpr int kSearchDelayMs = 300;
  // The shortest text the service is searched for.
  static constexpr int kMinSearchLength = 4;

  explicit PeerIdSearch(QObject* parent = nullptr);
  // Drops the pending search and empties the results.
  ~PeerIdSearch() override;

  // The field's text after an edit: lower-cased, then only the whole
  // characters a-z, 0-9 and "_" kept, in order.
  static QString normalized(const QString& text);

  state::AppViewModel* appViewModel() const;
  // Returns false when `vm` was already set.
  bool setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  bool setChatViewModel(ChatViewModel* vm);
  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    searchUsers_ = std::move(fn);
  }
  // An ID never offered in either list (none by default).
  void setExcludedId(std::optional<QString> id);

  const QString& text() const { return text_; }
  // An edit of the field; false when the text did not change.
  bool setText(const QString& text);
  const QVariantList& matchingContacts() const { return matchingContacts_; }
  const QStringList& otherMatches() const { return otherMatches_; }
  bool searchPending() const { return timer_.isActive(); }

  // A row of either list: fills the field with `id` and hides both lists.
  void pick(const QString& id);
  // The sheet went away, however it was closed.
  void disappear();

 signals:
  void textChanged();
  void matchesChanged();

 private:
  void scheduleSearch();
  void runSearch();
  void rebuildMatches();
  bool listsHidden() const;
  bool excluded(const std::string& id) const;

  QPointer<state::AppViewModel> appVM_;
  QPointer<ChatViewModel> chatVM_;
  std::vector<QMetaObject::Connection> appConnections_;
  std::function<void(std::int64_t, const std::string&)> searchUsers_;
  std::optional<QString> excludedId_;
  QString text_;
  std::optional<QString> pickedId_;
  QTimer timer_;
  QString pendingQuery_;
  QVariantList matchingContacts_;
  QStringList otherMatches_;
};

}  // namespace kandro::chat
