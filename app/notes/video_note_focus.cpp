#include "app/notes/video_note_focus.h"

#include "app/notes/media_chain.h"

namespace kandro::notes {

void VideoNoteFocus::open(const QString& fileId, const QString& localPath, bool outgoing) {
  if (fileId.isEmpty()) return;
  focusedId_ = fileId;
  localPath_ = localPath;
  outgoing_ = outgoing;
  emit focusChanged();
}

void VideoNoteFocus::close() {
  setOrigin(nullptr);
  if (focusedId_.isEmpty()) return;
  focusedId_.clear();
  localPath_.clear();
  outgoing_ = false;
  emit focusChanged();
}

void VideoNoteFocus::setOrigin(QQuickItem* item) {
  if (origin_ == item) return;
  origin_ = item;
  emit originChanged();
}

void VideoNoteFocus::announcePlayed() const {
  if (focusedId_.isEmpty()) return;
  store::UIChatMessage::MediaInfo info;
  info.fileId = focusedId_.toStdString();
  info.type = "video_note";
  info.isOutgoing = outgoing_;
  notes::announcePlayed(notices_.bus(), info);
}

}  // namespace kandro::notes
