// `ChatViewRows`: the message list's hold on the chat view model: the live
// rows it adds to the stored ones (the list is built again when their number
// changes) and the own user id it knows.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QObject>
#include <QPointer>

namespace kandro::chat {

class ChatViewModel;

class ChatViewRows {
 public:
  ChatViewModel* viewModel() const;
  // Follows `vm` (null: none) instead of the one before, with `context` as
  // the connections' receiver: `liveCountChanged` runs when the number of
  // its live rows changes, `selfIdChanged` when its own id does.
  void follow(ChatViewModel* vm, QObject& context, std::function<void()> liveCountChanged,
              std::function<void()> selfIdChanged);
  // The number of live rows when last counted; 0 without a view model.
  std::size_t liveRowCount() const { return liveRowCount_; }
  // The view model's own user id; empty without one.
  std::string selfId() const;

 private:
  QPointer<ChatViewModel> vm_;
  QMetaObject::Connection liveRowsConnection_;
  QMetaObject::Connection selfIdConnection_;
  std::size_t liveRowCount_ = 0;
};

}  // namespace kandro::chat
