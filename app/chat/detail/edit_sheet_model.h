// `EditSheetModel`: the state behind the edit message sheet. It holds the
// text as first shown and as being edited, and for a channel post its
// attachments, and decides the title, whether Save is allowed and whether
// more files may be attached. Saving hands the trimmed text (and the
// attachment list, only when it changed) to `saveRequested` once; closing
// without saving deletes the temporary files made for this edit, never the
// stored post's own media.
//
// Kinds of edit, from the message it is given: a caption ("Edit Caption",
// may be emptied), a text ("Edit Message", never empty) or a post ("Edit
// Post", with up to ten attachments, empty text while one remains).
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/media/prep/draft_files.h"
#include "app/text/rich_text_value.h"

namespace kandro::media {
class FilePicker;
}  // namespace kandro::media

namespace kandro::chat {

class EditSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The message as `editingMessageToVariant` gives it; each new one starts
  // the sheet over.
  Q_PROPERTY(QVariantMap message READ message WRITE setMessage NOTIFY messageChanged)
  Q_PROPERTY(QString title READ title NOTIFY messageChanged)
  Q_PROPERTY(QString originalText READ originalText NOTIFY messageChanged)
  Q_PROPERTY(QVariantList originalEntities READ originalEntities NOTIFY messageChanged)
  // The message is a post: the attachment strip and its controls belong.
  Q_PROPERTY(bool hasFiles READ hasFiles NOTIFY messageChanged)
  // The attachments as `draftFileToVariant` gives them, each with a
  // "preview" address for its tile ("" for none) and "canCrop" (a picture
  // whose file is on this device).
  Q_PROPERTY(QVariantList files READ files NOTIFY stateChanged)
  Q_PROPERTY(int fileCount READ fileCount NOTIFY stateChanged)
  Q_PROPERTY(bool attachAllowed READ attachAllowed NOTIFY stateChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
  Q_PROPERTY(bool saved READ saved NOTIFY stateChanged)

 public:
  explicit EditSheetModel(QObject* parent = nullptr);

  const QVariantMap& message() const { return message_; }
  void setMessage(const QVariantMap& message);
  QString title() const;
  QString originalText() const { return original_.text; }
  QVariantList originalEntities() const;
  bool hasFiles() const { return originalFiles_.has_value(); }
  QVariantList files() const;
  int fileCount() const { return static_cast<int>(files_.size()); }
  bool attachAllowed() const;
  bool canSave() const;
  bool saved() const { return saved_; }

  const text::RichTextValue& value() const { return value_; }
  const std::vector<media::PostDraftFile>& draftFiles() const { return files_; }
  // The attachments differ from those given, by their ids in order.
  bool attachmentsChanged() const;

  // The editor's text and formatting changed.
  Q_INVOKABLE void setValue(const QString& text, const QVariantList& entities);
  void setValue(const text::RichTextValue& value);
  // Copies of the picked files join the end of the attachments, never more
  // than the room left of ten; nothing for a message that is not a post.
  Q_INVOKABLE void addFiles(const QStringList& paths);
  // The format bar's attach control: the open panel for pictures and
  // videos, its choice through `addFiles`.
  Q_INVOKABLE void attach();
  // Takes the attachment `id` out of the list; a file made for this edit is
  // deleted, a published one is left alone.
  Q_INVOKABLE void remove(const QString& id);
  // The attachments as the crop sheet hands them back: the same list with
  // one picture replaced by its crop under a new id. Nothing for a message
  // that is not a post.
  Q_INVOKABLE void replaceFiles(const QVariantList& files);
  // Save: `saveRequested` with the trimmed text, and with the attachments
  // when they changed; nothing when Save is not allowed or already ran.
  Q_INVOKABLE void save();
  // The sheet went away: unless it was saved, the files made for this edit
  // are deleted.
  Q_INVOKABLE void discardUnsavedFiles();

  // Tests answer the open panel themselves; null: the desktop's dialogs.
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }

 signals:
  void messageChanged();
  void stateChanged();
  // `withFiles` false: the attachments stay as they are (`files` is empty).
  void saveRequested(const QString& id, const QString& text, const QVariantList& entities,
                     const QVariantList& files, bool withFiles);

 private:
  QVariantMap message_;
  text::RichTextValue original_;
  bool captionOf_ = false;
  std::optional<std::vector<media::PostDraftFile>> originalFiles_;
  text::RichTextValue value_;
  std::vector<media::PostDraftFile> files_;
  bool saved_ = false;
  media::FilePicker* picker_ = nullptr;
};

}  // namespace kandro::chat
