// The open chat's attachments: the draft files with their strip and sheet
// actions, the attachment chooser, picked, pasted and dropped files, and the
// alert for a video too large to go as a video.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWindow>

#include "app/chat/activity_log.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/duplicate_names.h"
#include "app/chat/detail/message_edit.h"
#include "app/chat/localized.h"
#include "app/media/files/media_open_panel.h"
#include "app/media/files/unpastable_picture_alert.h"
#include "app/media/prep/file_drop_paste.h"

namespace kandro::chat {

void ChatDetailState::removeDraftAt(int index) {
  if (postDraft_.removeAt(index)) emit postDraftChanged();
}

void ChatDetailState::moveDraft(int from, int to) {
  if (from != to && postDraft_.move(from, to)) emit postDraftChanged();
}

void ChatDetailState::toggleDraftSpoiler(int index) {
  if (postDraft_.toggleSpoiler(index)) emit postDraftChanged();
}

void ChatDetailState::addDraftGIF(const QString& path) {
  if (path.isEmpty() || postDraft_.room() == 0) return;
  postDraft_.append({gifDraft(path)});
  emit postDraftChanged();
}

void ChatDetailState::discardDraftFiles() {
  if (postDraft_.empty()) return;
  postDraft_.discard();
  emit postDraftChanged();
}

QVariantList ChatDetailState::draftEntries() const {
  QVariantList list;
  for (const media::PostDraftFile& file : postDraft_.files())
    list.push_back(draftFileToVariant(file));
  return list;
}

void ChatDetailState::replaceDraftEntries(const QVariantList& entries) {
  std::vector<media::PostDraftFile> files;
  for (const QVariant& entry : entries) {
    if (auto file = draftFileFromVariant(entry.toMap())) files.push_back(std::move(*file));
  }
  // Only what is at most a full draft is taken.
  if (files.size() > static_cast<size_t>(media::kDraftAttachmentLimit)) return;
  postDraft_.replace(std::move(files));
  emit postDraftChanged();
}

void ChatDetailState::addChosenDraftFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  postDraft_.addChosenFiles(paths);
  emit postDraftChanged();
}

void ChatDetailState::appendToDraft(std::vector<media::PostDraftFile> files) {
  if (files.empty()) return;
  postDraft_.append(std::move(files));
  emit postDraftChanged();
}

void ChatDetailState::removeDraft(const media::PostDraftFile& file) {
  postDraft_.remove(file);
  emit postDraftChanged();
}

std::vector<media::PostDraftFile> ChatDetailState::takeDraft() {
  std::vector<media::PostDraftFile> files = postDraft_.take();
  if (!files.empty()) emit postDraftChanged();
  return files;
}

void ChatDetailState::setShowAttachmentPicker(bool v) {
  if (v == screen_.showAttachmentPicker) return;
  screen_.showAttachmentPicker = v;
  emit attachmentChoiceChanged();
}

void ChatDetailState::chooseMedia(bool asMedia) {
  screen_.showAttachmentPicker = false;
  screen_.sendPickedAsMedia = asMedia;
  emit attachmentChoiceChanged();
  QPointer<ChatDetailState> self(this);
  media::presentMediaOpenPanel(filePicker_ ? *filePicker_ : media::systemFilePicker(),
                               [self](const QStringList& paths) {
                                 if (self) self->acceptFileURLs(paths);
                               });
}

void ChatDetailState::chooseFiles() {
  setShowAttachmentPicker(false);
  QPointer<ChatDetailState> self(this);
  media::FilePickRequest request;
  request.multiple = true;
  (filePicker_ ? *filePicker_ : media::systemFilePicker())
      .pick(request, [self](const QStringList& paths) {
        if (self) self->sendPickedFiles(paths);
      });
}

void ChatDetailState::choosePhotos() {
  QPointer<ChatDetailState> self(this);
  media::presentPhotoPicker(filePicker_ ? *filePicker_ : media::systemFilePicker(),
                            media::kPhotoPickerMaxSelection, [self](const QStringList& paths) {
                              if (!self) return;
                              self->postDraft_.addPickedItems(paths);
                              emit self->postDraftChanged();
                            });
}

void ChatDetailState::acceptFileURLs(const QStringList& paths) {
  if (isChannel() || screen_.sendPickedAsMedia) {
    postDraft_.addChosenFiles(paths);
    emit postDraftChanged();
    return;
  }
  sendPickedFiles(paths);
}

void ChatDetailState::sendPickedFiles(const QStringList& paths) {
  if (!vm()) return;
  QPointer<ChatViewModel> model(vm());
  chat::sendPickedFiles(paths, [model](const QString& path) {
    if (model) model->sendFile(path);
  });
}

bool ChatDetailState::pasteFiles(QObject* window) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !writable()) return true;
  const std::vector<QString> copies = media::pastedMediaURLs(*data);
  if (copies.empty()) {
    if (!media::pasteboardHasMediaFiles(*data)) return true;
    if (auto* shownOver = qobject_cast<QWindow*>(window)) {
      media::showUnpastablePictureAlert(shownOver);
    }
    return false;
  }
  postDraft_.addPastedFiles(QStringList(copies.begin(), copies.end()));
  emit postDraftChanged();
  return true;
}

void ChatDetailState::sendPastedStickers(const QVariantList& images) {
  if (!vm() || !writable()) return;
  for (const QVariant& image : images) {
    const std::optional<QString> path = media::saveTempFile(image.toByteArray(), QString());
    if (!path) {
      logActivity(QStringLiteral("✗ sticker not written"));
      continue;
    }
    vm()->sendMedia(*path, false, std::nullopt, std::nullopt, false, true, false);
  }
}

bool ChatDetailState::acceptsDrops() const { return chat_ && connected() && writable(); }

void ChatDetailState::dropFiles(const QList<QUrl>& urls) {
  if (!acceptsDrops()) return;
  QMimeData data;
  data.setUrls(urls);
  const std::vector<media::DroppedItem> items = media::droppedItems(data);
  QPointer<ChatViewModel> model(vm());
  media::importDroppedItems(items,
                            media::DropTarget{[model](const QString& path, bool isVideo) {
                                                if (model) model->sendMedia(path, isVideo);
                                              },
                                              [model](const QString& path) {
                                                if (model) model->sendFile(path);
                                              },
                                              [](const QString& line) { logActivity(line); }});
}

bool ChatDetailState::oversizedVideoShown() const {
  return vm() && vm()->oversizedVideo().has_value();
}

QString ChatDetailState::oversizedVideoText(const QString& reason) {
  return reason + "\n" + localized("It can be sent as a file.");
}

QString ChatDetailState::oversizedVideoMessage() const {
  return oversizedVideoText(oversizedVideoShown() ? vm()->oversizedVideo()->reason : QString());
}

void ChatDetailState::sendOversizedVideoAsFile() {
  if (vm()) vm()->resolveOversizedVideo(true);
}

void ChatDetailState::dismissOversizedVideo() {
  // Cancelling drops the pending video and its temporary copy.
  if (vm()) vm()->resolveOversizedVideo(false);
}

}  // namespace kandro::chat
