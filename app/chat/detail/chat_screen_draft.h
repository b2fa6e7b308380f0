// `ChatScreenDraft`: the open chat's attachments (`ChatScreenComposer::draft`).
// It owns the draft files with their strip and sheet actions, the
// attachment chooser and where chosen pictures go, takes picked, pasted and
// dropped files, and shows the alert for a video too large to go as a
// video. The post composer edits the same draft (post_composer_host.h).
//
// The draft's files are the screen's temporary copies: what nobody sent is
// deleted with the part, and when the screen gets another chat.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <functional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "app/chat/detail/post_draft.h"
#include "app/media/prep/draft_files.h"

namespace kandro::media {
class FilePicker;
}  // namespace kandro::media

namespace kandro::chat {

class ScreenChat;
class ChatScreenCapabilities;
class ChatViewModel;

class ChatScreenDraft : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The attachments of a ChatDetailState")
  // The draft files as `PostDraft::toVariantList` gives them.
  Q_PROPERTY(QVariantList postDraft READ postDraftList NOTIFY postDraftChanged)
  // The chooser, and whether chosen pictures become draft media.
  Q_PROPERTY(bool showAttachmentPicker READ showAttachmentPicker WRITE setShowAttachmentPicker
                 NOTIFY attachmentChoiceChanged)
  Q_PROPERTY(bool sendPickedAsMedia READ sendPickedAsMedia NOTIFY attachmentChoiceChanged)
  // Drops are taken: a chat that takes messages while connected.
  Q_PROPERTY(bool acceptsDrops READ acceptsDrops NOTIFY acceptsDropsChanged)
  // The pending oversized video's alert.
  Q_PROPERTY(bool oversizedVideoShown READ oversizedVideoShown NOTIFY oversizedVideoChanged)
  Q_PROPERTY(QString oversizedVideoMessage READ oversizedVideoMessage NOTIFY oversizedVideoChanged)

 public:
  // `capabilities` is the screen's and outlives this part; `filePicker`
  // answers the screen's dialogs seam (null: the desktop's own dialogs).
  ChatScreenDraft(const ScreenChat& screen, QObject* parent,
                  const ChatScreenCapabilities& capabilities,
                  std::function<media::FilePicker*()> filePicker);
  ~ChatScreenDraft() override;

  const PostDraft& current() const { return postDraft_; }
  QVariantList postDraftList() const { return postDraft_.toVariantList(); }
  // Deletes the draft's files and puts the chooser back as a new screen has
  // it (another chat on the screen).
  void reset();

  // The strip's and the sheet's actions on the entry at `index`.
  Q_INVOKABLE void removeDraftAt(int index);
  Q_INVOKABLE void moveDraft(int from, int to);
  Q_INVOKABLE void toggleDraftSpoiler(int index);
  // A GIF chosen in the send sheet's caption editor joins the draft, while
  // it has room.
  Q_INVOKABLE void addDraftGIF(const QString& path);
  // Deletes the draft's temporary files and empties it; the composer's
  // text stays.
  Q_INVOKABLE void discardDraftFiles();
  // The draft as the crop sheet reads and edits it (full entries), and the
  // list it hands back once a picture is cropped: the entries are replaced
  // as given (the crop sheet has deleted what it superseded).
  Q_INVOKABLE QVariantList draftEntries() const;
  Q_INVOKABLE void replaceDraftEntries(const QVariantList& entries);
  // The post composer edits the same draft: files chosen in its media panel
  // (copies, as many as there is room for), GIFs and stickers of its picker,
  // the removal of every entry equal to `file` with its temporary copies,
  // and publishing or sending, which takes the entries without deleting
  // them.
  void addChosenDraftFiles(const QStringList& paths);
  void appendToDraft(std::vector<media::PostDraftFile> files);
  void removeDraft(const media::PostDraftFile& file);
  std::vector<media::PostDraftFile> takeDraft();

  bool showAttachmentPicker() const { return showAttachmentPicker_; }
  void setShowAttachmentPicker(bool v);
  bool sendPickedAsMedia() const { return sendPickedAsMedia_; }
  // The chooser's picture options: closes it, sets `sendPickedAsMedia` and
  // opens the media panel, whose choice goes to `acceptFileURLs`.
  Q_INVOKABLE void chooseMedia(bool asMedia);
  // The chooser's "Files": closes it and opens the file dialog, whose choice
  // goes to `sendPickedFiles`.
  Q_INVOKABLE void chooseFiles();
  // Chosen pictures and videos: into the draft in a channel or while
  // `sendPickedAsMedia`, else sent as files.
  Q_INVOKABLE void acceptFileURLs(const QStringList& paths);
  // Sends each file as a file message, repeated names as copies.
  Q_INVOKABLE void sendPickedFiles(const QStringList& paths);
  // Pictures from the photo picker (at most 20 per choice) into the draft.
  Q_INVOKABLE void choosePhotos();
  // Ctrl+V with files on the clipboard in a chat that takes messages: their
  // picture and video copies join the draft. False when the clipboard names
  // pictures or videos of which none could be read; the alert that says so
  // is then shown over `window` (a QWindow; none: no alert).
  Q_INVOKABLE bool pasteFiles(QObject* window = nullptr);
  // Pasted pictures (PNG data each) go out at once as stickers.
  Q_INVOKABLE void sendPastedStickers(const QVariantList& images);
  // Files dropped on the screen (file URLs): pictures and videos are sent as
  // media from temporary copies, other files as files. Nothing while drops
  // are refused.
  Q_INVOKABLE void dropFiles(const QList<QUrl>& urls);
  bool acceptsDrops() const;
  bool oversizedVideoShown() const;
  QString oversizedVideoMessage() const;
  // The alert's message for a video refused for `reason`.
  static QString oversizedVideoText(const QString& reason);
  // The alert's "Send as File", and every other way of closing it.
  Q_INVOKABLE void sendOversizedVideoAsFile();
  Q_INVOKABLE void dismissOversizedVideo();

 signals:
  void postDraftChanged();
  void attachmentChoiceChanged();
  void acceptsDropsChanged();
  void oversizedVideoChanged();

 private:
  ChatViewModel* vm() const;
  // The screen's dialogs seam, else the desktop's own.
  media::FilePicker& picker() const;

  const ScreenChat& screen_;
  const ChatScreenCapabilities& capabilities_;
  std::function<media::FilePicker*()> filePicker_;
  PostDraft postDraft_;
  bool showAttachmentPicker_ = false;
  // Picked photos and videos become draft attachments rather than files.
  bool sendPickedAsMedia_ = true;
};

}  // namespace kandro::chat
