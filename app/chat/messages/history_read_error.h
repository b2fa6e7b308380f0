// `HistoryReadError`: the store's error when the open chat's history could
// not be read, as the message list's builder leaves it and as the list
// shows it (`historyReadError`; empty when it was read).
//
// Thread safety: a plain value; confined to the list's thread.
#pragma once

#include <optional>
#include <string>

#include <QString>

namespace kandro::chat {

struct HistoryReadError {
  // Written by the builder of the rows; none: read.
  std::optional<std::string> error;
  // The text shown.
  QString shown;

  // Shows `error`; true when the shown text changed.
  bool publish() {
    const QString text = error ? QString::fromStdString(*error) : QString();
    if (text == shown) return false;
    shown = text;
    return true;
  }
};

}  // namespace kandro::chat
