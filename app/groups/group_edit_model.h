// `GroupEditModel`: the sheet that changes a group's or channel's name,
// description and picture.
//
// `load()` (each time the sheet is shown) fills the fields from the stored
// chat and the picture from the profile store's room table, and keeps that
// picture as the snapshot. The name is cut to 128 and the description to
// 1024 user-perceived characters as they change. `save()` compares the
// trimmed texts with the chat as stored at that moment and the picture with
// the snapshot: nothing changed closes the sheet; otherwise the texts go
// first (one operation) and the picture only after they succeeded or did not
// need sending. A failure shows its text in `errorText` and keeps the sheet
// open with every edit; success asks it to close (`dismissRequested`).
//
// The picture: bytes, else a colour (with an emoji on it), else none; the
// choose functions write it the way the avatar menu does.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "app/people/profiles/profile_draft.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}
namespace kandro::profile {
class ProfileStore;
}

namespace kandro::media {
class FilePicker;
}  // namespace kandro::media

namespace kandro::groups {

class GroupService;

class GroupEditModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY modelsChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
  Q_PROPERTY(QString desc READ desc WRITE setDesc NOTIFY fieldsChanged)
  Q_PROPERTY(QString nameTitle READ nameTitle NOTIFY modelsChanged)
  Q_PROPERTY(QString initial READ initial NOTIFY fieldsChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY fieldsChanged)
  Q_PROPERTY(QString pictureColor READ pictureColor NOTIFY fieldsChanged)
  Q_PROPERTY(QString pictureEmoji READ pictureEmoji NOTIFY fieldsChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY fieldsChanged)
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)
  Q_PROPERTY(bool mayRemovePicture READ mayRemovePicture NOTIFY fieldsChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

 public:
  explicit GroupEditModel(QObject* parent = nullptr);
  ~GroupEditModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service) { service_ = service; }
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  void setProfileStore(profile::ProfileStore* store) { profileStore_ = store; }

  QString chatId() const { return chatId_; }
  void setChatId(const QString& id);
  QString name() const { return name_; }
  void setName(const QString& text);
  QString desc() const { return desc_; }
  void setDesc(const QString& text);
  QString nameTitle() const;
  QString initial() const;
  bool canSave() const;
  QString pictureColor() const;
  QString pictureEmoji() const;
  bool hasPicture() const { return picture_.avatar.has_value(); }
  QString emojiFontFamily() const;
  bool mayRemovePicture() const { return picture_.avatar || picture_.avatarColor; }
  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }
  const profile::ProfileDraft& picture() const { return picture_; }

  Q_INVOKABLE void load();
  Q_INVOKABLE void save();
  Q_INVOKABLE void chooseColor(const QString& color);
  Q_INVOKABLE void chooseEmoji(const QString& emoji, const QString& color);
  // The emoji picker's field keeps one emoji of `text` (empty when it holds
  // none), and its preview the first letter of the group's name.
  Q_INVOKABLE QString emojiFieldText(const QString& text) const;
  Q_INVOKABLE QString firstLetter(const QString& name) const;
  // A picture file's bytes, as they will be sent; false when it cannot be
  // read.
  Q_INVOKABLE bool choosePictureFile(const QString& path);
  void choosePicture(const QByteArray& bytes);
  // "Choose from Gallery": one picture file from the desktop's file dialog
  // (or the picker given), taken as choosePictureFile takes it.
  Q_INVOKABLE void chooseFromGallery();
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }
  Q_INVOKABLE void removePicture();

 signals:
  void modelsChanged();
  void fieldsChanged();
  void stateChanged();
  // The sheet should close.
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  store::ChatPtr chat() const;
  void savePicture(bool pictureChanged);
  void fail(QString text);

  QPointer<state::AppViewModel> appVM_;
  QPointer<chat::ChatViewModel> chatVM_;
  GroupService* service_ = nullptr;
  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  profile::ProfileStore* profileStore_ = nullptr;
  QString chatId_;
  QString name_, desc_;
  profile::ProfileDraft picture_, pictureBefore_;
  bool busy_ = false;
  media::FilePicker* picker_ = nullptr;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
