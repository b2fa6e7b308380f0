// `UserSearchDebounce`: the service user search of the contact screens, and
// the app state and chat view model they follow. A query goes out 300 ms
// after the last change, only when it has 4 or more user-perceived
// characters; every shorter query empties the app state's user-search
// results at once. The answer arrives in the app state, whichever screen
// asked. `appStateChanged` tells the screen that the contacts or the results
// changed, or that another app state is bound.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::contacts {

class UserSearchDebounce : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 300;
  static constexpr int kMinLength = 4;

  explicit UserSearchDebounce(QObject* parent = nullptr);

  // Bind the view models; each answers whether the binding changed.
  bool setAppViewModel(state::AppViewModel* vm);
  bool setChatViewModel(chat::ChatViewModel* vm);
  state::AppViewModel* app() const;
  chat::ChatViewModel* chat() const;
  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    send_ = std::move(fn);
  }

  // Drops the pending query; `query` goes out after the pause when it is long
  // enough, else the results are emptied.
  void schedule(const QString& query);
  // Drops the pending query and empties the results.
  void cancel();
  bool pending() const { return timer_.isActive(); }

 signals:
  void appStateChanged();

 private:
  void run();
  void clearResults();

  QPointer<state::AppViewModel> app_;
  QPointer<chat::ChatViewModel> chat_;
  std::vector<QMetaObject::Connection> appConnections_;
  std::function<void(std::int64_t, const std::string&)> send_;
  QTimer timer_;
  QString query_;
};

// The number of user-perceived characters of `text`.
int graphemeLength(const QString& text);

}  // namespace kandro::contacts
