#include "app/chat/messages/chat_view_rows.h"

#include "app/chat/chat_view_model.h"

namespace kandro::chat {

ChatViewModel* ChatViewRows::viewModel() const { return vm_.data(); }

void ChatViewRows::follow(ChatViewModel* vm, QObject& context,
                          std::function<void()> liveCountChanged,
                          std::function<void()> selfIdChanged) {
  QObject::disconnect(liveRowsConnection_);
  QObject::disconnect(selfIdConnection_);
  vm_ = vm;
  liveRowCount_ = vm != nullptr ? vm->messages().size() : 0;
  if (vm == nullptr) return;
  liveRowsConnection_ = QObject::connect(
      vm, &ChatViewModel::messagesChanged, &context, [this, changed = std::move(liveCountChanged)] {
        const std::size_t live = vm_.isNull() ? 0 : vm_->messages().size();
        if (live == liveRowCount_) return;
        liveRowCount_ = live;
        changed();
      });
  selfIdConnection_ = QObject::connect(&vm->session(), &SessionView::selfIdChanged, &context,
                                       std::move(selfIdChanged));
}

std::string ChatViewRows::selfId() const {
  return vm_.isNull() ? std::string() : vm_->session().selfId().toStdString();
}

}  // namespace kandro::chat
