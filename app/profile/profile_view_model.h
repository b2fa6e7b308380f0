// `ProfileViewModel`: the state behind the own profile screen. It holds the
// draft the form edits, cleaned after every change, takes over the stored
// profile while the user has not edited anything (else only its gallery),
// saves through the profile store and asks the screen to close once a save
// has succeeded. The avatar menu's edits and the preparation of a picked
// picture (a still for the crop sheet, an animated picture fitted to 1 MiB
// off the main thread) work on the same draft.
//
// Field keys: "givenName", "familyName", "middleName", "organization",
// "jobTitle" and "notes". Visibilities are 0 everyone, 1 contacts, 2 only me.
//
// Thread safety: main thread only; picture preparation runs on the view
// model's own worker and hands its result back here.
#pragma once

#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/people/profiles/picture_prep_queue.h"
#include "app/people/profiles/profile_draft.h"
#include "app/profile/avatar_emoji_font.h"
#include "app/profile/profile_store_link.h"

namespace kandro::media {
class FilePicker;
}

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {

class ProfileStore;

class ProfileViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  // A `ProfileStore`; the one of the engine that made it when not given.
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY storeChanged)
  // Whether the client was connected when the screen was made.
  Q_PROPERTY(bool connected MEMBER connected_ NOTIFY draftChanged)
  // Grows with every change of the draft; bindings read it to follow edits.
  Q_PROPERTY(int revision READ revision NOTIFY draftChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY storeStateChanged)
  Q_PROPERTY(QString saveError READ saveError NOTIFY storeStateChanged)
  Q_PROPERTY(bool hasSaveError READ hasSaveError NOTIFY storeStateChanged)
  Q_PROPERTY(bool mediaSupported READ mediaSupported NOTIFY storeStateChanged)
  Q_PROPERTY(QString email READ email NOTIFY draftChanged)
  Q_PROPERTY(int phoneCount READ phoneCount NOTIFY draftChanged)
  Q_PROPERTY(bool canAddPhone READ canAddPhone NOTIFY draftChanged)
  // The avatar members of the draft.
  Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY draftChanged)
  Q_PROPERTY(QByteArray avatar READ avatar NOTIFY draftChanged)
  Q_PROPERTY(bool hasAvatarPicture READ hasAvatarPicture NOTIFY draftChanged)
  Q_PROPERTY(QString avatarColor READ avatarColor NOTIFY draftChanged)
  Q_PROPERTY(QString avatarEmoji READ avatarEmoji NOTIFY draftChanged)
  Q_PROPERTY(bool hasAvatarEmoji READ hasAvatarEmoji NOTIFY draftChanged)
  Q_PROPERTY(int avatarVisibility READ avatarVisibility NOTIFY draftChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY draftChanged)
  // The font that draws the avatar's emoji in colour ("" for the default).
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)
  // An animated picture is being fitted: the avatar menu is disabled.
  Q_PROPERTY(bool encoding READ encoding NOTIFY encodingChanged)

 public:
  explicit ProfileViewModel(QObject* parent = nullptr);
  ~ProfileViewModel() override;

  QString kandroId() const { return kandroId_; }
  void setKandroId(const QString& id);
  ProfileStore* store() const;
  void setStore(ProfileStore* store);
  int revision() const { return revision_; }
  bool canSave() const;
  bool isSaving() const;
  QString saveError() const;
  bool hasSaveError() const;
  bool mediaSupported() const;
  QString email() const;
  int phoneCount() const { return static_cast<int>(draft_.phones.size()); }
  bool canAddPhone() const;
  bool hasAvatar() const;
  QByteArray avatar() const { return draft_.avatar.value_or(QByteArray()); }
  bool hasAvatarPicture() const { return draft_.avatar && !draft_.avatar->isEmpty(); }
  QString avatarColor() const;
  QString avatarEmoji() const;
  bool hasAvatarEmoji() const { return draft_.avatarEmoji.has_value(); }
  int avatarVisibility() const { return static_cast<int>(draft_.avatarVisibility); }
  QString initials() const;
  bool encoding() const { return encoding_; }
  QString emojiFontFamily() const { return avatarEmojiFontFamily(); }

  const ProfileDraft& draft() const { return draft_; }
  // Replaces the draft (the form's edits go through the invokables below).
  void setDraft(ProfileDraft draft);

  // The screen came on screen: the stored profile becomes the draft, and the
  // own profile is asked for again when connected.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void save();
  // The alert went away: the store's error is cleared.
  Q_INVOKABLE void dismissError();

  Q_INVOKABLE QString fieldValue(const QString& key) const;
  Q_INVOKABLE void setFieldValue(const QString& key, const QString& value);
  Q_INVOKABLE int fieldVisibility(const QString& key) const;
  Q_INVOKABLE void setFieldVisibility(const QString& key, int visibility);
  // Whether the text holds more than white space (its mark can be opened).
  Q_INVOKABLE bool hasValue(const QString& text) const;
  Q_INVOKABLE QString phoneValue(int index) const;
  Q_INVOKABLE void setPhoneValue(int index, const QString& value);
  Q_INVOKABLE int phoneVisibility(int index) const;
  Q_INVOKABLE void setPhoneVisibility(int index, int visibility);
  Q_INVOKABLE void addPhone();
  Q_INVOKABLE void removePhone(int index);
  // "Everyone", "My Contacts" or "Only Me" in the app's language.
  Q_INVOKABLE QString visibilityTitle(int visibility) const;

  // What the emoji field keeps of `text` (its last character when that is
  // one emoji, else "").
  Q_INVOKABLE QString emojiFieldText(const QString& text) const;
  // The upper-cased first character of `id` (the emoji picker's preview).
  Q_INVOKABLE QString firstLetter(const QString& id) const;

  Q_INVOKABLE void removeAvatar();
  Q_INVOKABLE void applyCrop(const QByteArray& picture);
  Q_INVOKABLE void applyEmoji(const QString& emoji, const QString& color);
  Q_INVOKABLE void applyColor(const QString& color);
  Q_INVOKABLE void setAvatarVisibility(int visibility);
  // A picture picked from the files: a still one opens the crop sheet
  // (`cropRequested` with a private copy of at most 2048 pixels a side); an
  // animated one is fitted and becomes the avatar. Nothing on failure.
  Q_INVOKABLE void usePickedFile(const QUrl& file);
  // "Choose from Gallery": a picture file, which goes to `usePickedFile`, as
  // does a GIF or sticker picked from the saved ones.
  Q_INVOKABLE void chooseFromGallery();
  // The dialogs to use (the desktop's by default); the picker is not owned.
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }

  // QQmlParserStatus: follows the engine's store.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void kandroIdChanged();
  void storeChanged();
  void draftChanged();
  void storeStateChanged();
  void encodingChanged();
  // Every successful save of the store: the screen closes.
  void closeRequested();
  void cropRequested(const QUrl& picture);

 private:
  ProfileStore* liveStore() const;
  void follow();
  void onStoredProfileChanged();
  ProfileField* field(const QString& key);
  const ProfileField* field(const QString& key) const;
  void edited();
  void setEncoding(bool on);

  QString kandroId_;
  ProfileStoreLink link_;
  bool connected_ = false;
  ProfileDraft draft_;
  ProfileDraft stored_;
  int revision_ = 0;
  bool encoding_ = false;
  media::FilePicker* picker_ = nullptr;
  PicturePrepQueue prep_;
};

}  // namespace kandro::profile
