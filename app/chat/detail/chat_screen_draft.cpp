// The open chat's attachments: the draft files with their strip and sheet
// actions, the attachment chooser, picked, pasted and dropped files, and the
// alert for a video too large to go as a video.
#include "app/chat/detail/chat_screen_draft.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWindow>

#include "app/chat/activity_log.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/duplicate_names.h"
#include "app/chat/detail/message_edit.h"
#include "app/chat/detail/screen_chat.h"
#include "app/media/files/media_open_panel.h"
#include "app/media/files/unpastable_picture_alert.h"
#include "app/media/prep/file_drop_paste.h"
#include "app/texts/localized.h"

namespace kandro::chat {

ChatScreenDraft::ChatScreenDraft(const ScreenChat& screen, QObject* parent,
                                 const ChatScreenCapabilities& capabilities,
                                 std::function<media::FilePicker*()> filePicker)
    : QObject(parent),
      screen_(screen),
      capabilities_(capabilities),
      filePicker_(std::move(filePicker)) {}

ChatViewModel* ChatScreenDraft::vm() const { return screen_.chatViewModel(); }

media::FilePicker& ChatScreenDraft::picker() const {
  media::FilePicker* given = filePicker_();
  return given ? *given : media::systemFilePicker();
}

// Draft files nobody sent are the screen's temporary copies.
ChatScreenDraft::~ChatScreenDraft() { postDraft_.discard(); }

void ChatScreenDraft::reset() {
  postDraft_.discard();
  showAttachmentPicker_ = false;
  sendPickedAsMedia_ = true;
  emit postDraftChanged();
  emit attachmentChoiceChanged();
}

void ChatScreenDraft::removeDraftAt(int index) {
  if (postDraft_.removeAt(index)) emit postDraftChanged();
}

void ChatScreenDraft::moveDraft(int from, int to) {
  if (from != to && postDraft_.move(from, to)) emit postDraftChanged();
}

void ChatScreenDraft::toggleDraftSpoiler(int index) {
  if (postDraft_.toggleSpoiler(index)) emit postDraftChanged();
}

void ChatScreenDraft::addDraftGIF(const QString& path) {
  if (path.isEmpty() || postDraft_.room() == 0) return;
  postDraft_.append({gifDraft(path)});
  emit postDraftChanged();
}

void ChatScreenDraft::discardDraftFiles() {
  if (postDraft_.empty()) return;
  postDraft_.discard();
  emit postDraftChanged();
}

QVariantList ChatScreenDraft::draftEntries() const {
  QVariantList list;
  for (const media::PostDraftFile& file : postDraft_.files())
    list.push_back(draftFileToVariant(file));
  return list;
}

void ChatScreenDraft::replaceDraftEntries(const QVariantList& entries) {
  std::vector<media::PostDraftFile> files;
  for (const QVariant& entry : entries) {
    if (auto file = draftFileFromVariant(entry.toMap())) files.push_back(std::move(*file));
  }
  // Only what is at most a full draft is taken.
  if (files.size() > static_cast<size_t>(media::kDraftAttachmentLimit)) return;
  postDraft_.replace(std::move(files));
  emit postDraftChanged();
}

void ChatScreenDraft::addChosenDraftFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  postDraft_.addChosenFiles(paths);
  emit postDraftChanged();
}

void ChatScreenDraft::appendToDraft(std::vector<media::PostDraftFile> files) {
  if (files.empty()) return;
  postDraft_.append(std::move(files));
  emit postDraftChanged();
}

void ChatScreenDraft::removeDraft(const media::PostDraftFile& file) {
  postDraft_.remove(file);
  emit postDraftChanged();
}

std::vector<media::PostDraftFile> ChatScreenDraft::takeDraft() {
  std::vector<media::PostDraftFile> files = postDraft_.take();
  if (!files.empty()) emit postDraftChanged();
  return files;
}

void ChatScreenDraft::setShowAttachmentPicker(bool v) {
  if (v == showAttachmentPicker_) return;
  showAttachmentPicker_ = v;
  emit attachmentChoiceChanged();
}

void ChatScreenDraft::chooseMedia(bool asMedia) {
  showAttachmentPicker_ = false;
  sendPickedAsMedia_ = asMedia;
  emit attachmentChoiceChanged();
  QPointer<ChatScreenDraft> self(this);
  media::presentMediaOpenPanel(picker(), [self](const QStringList& paths) {
    if (self) self->acceptFileURLs(paths);
  });
}

void ChatScreenDraft::chooseFiles() {
  setShowAttachmentPicker(false);
  QPointer<ChatScreenDraft> self(this);
  media::FilePickRequest request;
  request.multiple = true;
  picker().pick(request, [self](const QStringList& paths) {
    if (self) self->sendPickedFiles(paths);
  });
}

void ChatScreenDraft::choosePhotos() {
  QPointer<ChatScreenDraft> self(this);
  media::presentPhotoPicker(picker(), media::kPhotoPickerMaxSelection,
                            [self](const QStringList& paths) {
                              if (!self) return;
                              self->postDraft_.addPickedItems(paths);
                              emit self->postDraftChanged();
                            });
}

void ChatScreenDraft::acceptFileURLs(const QStringList& paths) {
  if (capabilities_.isChannel() || sendPickedAsMedia_) {
    postDraft_.addChosenFiles(paths);
    emit postDraftChanged();
    return;
  }
  sendPickedFiles(paths);
}

void ChatScreenDraft::sendPickedFiles(const QStringList& paths) {
  if (!vm()) return;
  QPointer<ChatViewModel> model(vm());
  chat::sendPickedFiles(paths, [model](const QString& path) {
    if (model) model->files().sendFile(path);
  });
}

bool ChatScreenDraft::pasteFiles(QObject* window) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !capabilities_.writable()) return true;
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

void ChatScreenDraft::sendPastedStickers(const QVariantList& images) {
  if (!vm() || !capabilities_.writable()) return;
  for (const QVariant& image : images) {
    const std::optional<QString> path = media::saveTempFile(image.toByteArray(), QString());
    if (!path) {
      logActivity(QStringLiteral("✗ sticker not written"));
      continue;
    }
    vm()->files().sendMedia(*path, false, std::nullopt, std::nullopt, false, true, false);
  }
}

bool ChatScreenDraft::acceptsDrops() const {
  return screen_.chat() && capabilities_.connected() && capabilities_.writable();
}

void ChatScreenDraft::dropFiles(const QList<QUrl>& urls) {
  if (!acceptsDrops()) return;
  QMimeData data;
  data.setUrls(urls);
  const std::vector<media::DroppedItem> items = media::droppedItems(data);
  QPointer<ChatViewModel> model(vm());
  media::importDroppedItems(items,
                            media::DropTarget{[model](const QString& path, bool isVideo) {
                                                if (model) model->files().sendMedia(path, isVideo);
                                              },
                                              [model](const QString& path) {
                                                if (model) model->files().sendFile(path);
                                              },
                                              [](const QString& line) { logActivity(line); }});
}

bool ChatScreenDraft::oversizedVideoShown() const {
  return vm() && vm()->files().oversizedVideo().has_value();
}

QString ChatScreenDraft::oversizedVideoText(const QString& reason) {
  return reason + "\n" + localized("It can be sent as a file.");
}

QString ChatScreenDraft::oversizedVideoMessage() const {
  return oversizedVideoText(oversizedVideoShown() ? vm()->files().oversizedVideo()->reason
                                                  : QString());
}

void ChatScreenDraft::sendOversizedVideoAsFile() {
  if (vm()) vm()->files().resolveOversizedVideo(true);
}

void ChatScreenDraft::dismissOversizedVideo() {
  // Cancelling drops the pending video and its temporary copy.
  if (vm()) vm()->files().resolveOversizedVideo(false);
}

}  // namespace kandro::chat
