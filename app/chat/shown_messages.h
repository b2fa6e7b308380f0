// `ShownMessages`: the rows the open chat shows, as the chat's parts keep
// them between two loads from the store: a file card added at once, a card's
// state changed while its transfer runs, a received file's card removed.
// Every change is announced by `changed`.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QObject>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

class ShownMessages : public QObject {
  Q_OBJECT

 public:
  const std::vector<store::UIChatMessage>& rows() const { return rows_; }
  void set(std::vector<store::UIChatMessage> rows) {
    rows_ = std::move(rows);
    emit changed();
  }
  void append(store::UIChatMessage row) {
    rows_.push_back(std::move(row));
    emit changed();
  }
  // The first row that passes `match` is changed by `edit`; false when none
  // passed.
  bool editFirst(const std::function<bool(store::UIChatMessage&)>& match,
                 const std::function<void(store::UIChatMessage&)>& edit) {
    for (store::UIChatMessage& row : rows_) {
      if (!match(row)) continue;
      edit(row);
      emit changed();
      return true;
    }
    return false;
  }
  // Removes the first row that passes `match`; false when none passed.
  bool eraseFirst(const std::function<bool(const store::UIChatMessage&)>& match) {
    for (auto row = rows_.begin(); row != rows_.end(); ++row) {
      if (!match(*row)) continue;
      rows_.erase(row);
      emit changed();
      return true;
    }
    return false;
  }

 signals:
  void changed();

 private:
  std::vector<store::UIChatMessage> rows_;
};

}  // namespace kandro::chat
