#include "app/contacts/user_search_debounce.h"

#include "app/chat/chat_view_model.h"
#include "app/client/sdk_bridge.h"
#include "app/state/app_view_model.h"
#include "app/text/emoji.h"

namespace kandro::contacts {

int graphemeLength(const QString& text) {
  return static_cast<int>(text::graphemeCount(text.toStdString()));
}

UserSearchDebounce::UserSearchDebounce(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDelayMs);
  connect(&timer_, &QTimer::timeout, this, &UserSearchDebounce::run);
}

state::AppViewModel* UserSearchDebounce::app() const { return app_.data(); }
chat::ChatViewModel* UserSearchDebounce::chat() const { return chat_.data(); }

bool UserSearchDebounce::setAppViewModel(state::AppViewModel* vm) {
  if (vm == app_) return false;
  for (const auto& c : appConnections_) disconnect(c);
  appConnections_.clear();
  app_ = vm;
  if (app_) {
    appConnections_.push_back(connect(app_, &state::AppViewModel::contactsChanged, this,
                                      &UserSearchDebounce::appStateChanged));
    appConnections_.push_back(connect(app_, &state::AppViewModel::userSearchResultsChanged, this,
                                      &UserSearchDebounce::appStateChanged));
  }
  emit appStateChanged();
  return true;
}

bool UserSearchDebounce::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm == chat_) return false;
  chat_ = vm;
  return true;
}

void UserSearchDebounce::schedule(const QString& query) {
  timer_.stop();
  if (graphemeLength(query) < kMinLength) {
    clearResults();
    return;
  }
  query_ = query;
  timer_.start();
}

void UserSearchDebounce::cancel() {
  timer_.stop();
  clearResults();
}

void UserSearchDebounce::run() {
  if (!chat_) return;
  const auto& client = chat_->session().client();
  if (!client) return;
  if (send_) {
    send_(client->handle(), query_.toStdString());
  } else {
    // Whether it was queued does not matter: an unanswered search shows nothing.
    (void)app::searchUsers(client->handle(), query_.toStdString());
  }
}

void UserSearchDebounce::clearResults() {
  if (!app_ || app_->search().users().empty()) return;
  // Only the people: the channels belong to the chat list's search.
  const std::vector<app::GroupInfoWire> channels = app_->search().channels();
  app_->search().setResults({}, channels);
}

}  // namespace kandro::contacts
