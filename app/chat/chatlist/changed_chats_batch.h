// `ChangedChatsBatch`: the chat list's gathering of changed-chat notices. A
// burst of store changes (a catch-up after reconnecting, a run of sent
// messages) announces chats many times in one turn of the event loop; the
// batch keeps each chat once, or that every row changed, and hands them to
// `apply` once, in the next turn.
//
// Thread safety: main thread only; `apply` runs on the thread of `context`,
// and never after `context` is gone.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include <QObject>
#include <QString>

namespace kandro::chat {

class ChangedChatsBatch {
 public:
  // The chats noticed (by id), and whether every row was.
  using Apply = std::function<void(std::set<QString> chats, bool allRows)>;

  // `context` owns the batch and outlives it.
  ChangedChatsBatch(QObject& context, Apply apply);

  // A notice of one chat (`chatId`), or of every row (none).
  void note(const std::optional<QString>& chatId);

 private:
  void flush();

  QObject& context_;
  Apply apply_;
  bool queued_ = false;
  bool allRows_ = false;
  std::set<QString> chats_;
};

}  // namespace kandro::chat
