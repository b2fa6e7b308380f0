// `UserSearchResults`: the service's latest answer to a user search: the
// matching user ids and the channels found with them. Each answer replaces
// both lists.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include <QObject>

#include "app/client/callback_payloads.h"

namespace kandro::state {

class UserSearchResults : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::vector<std::string>& users() const { return users_; }
  const std::vector<app::GroupInfoWire>& channels() const { return channels_; }
  void setResults(const std::vector<std::string>& users,
                  const std::vector<app::GroupInfoWire>& channels) {
    users_ = users;
    emit usersChanged();
    channels_ = channels;
    emit channelsChanged();
  }

 signals:
  void usersChanged();
  void channelsChanged();

 private:
  std::vector<std::string> users_;
  std::vector<app::GroupInfoWire> channels_;
};

}  // namespace kandro::state
