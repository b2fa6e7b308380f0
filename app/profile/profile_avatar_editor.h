// `ProfileAvatarEditor`: the profile screen's avatar with its menu, a part of
// `ProfileViewModel`: what the draft's avatar shows, the menu's edits
// (picture, emoji on a colour, colour, visibility, removal) and the
// preparation of a picked picture (a still for the crop sheet, an animated
// picture fitted to 1 MiB off the main thread). Every edit goes into the view
// model's draft; `changed` follows the draft.
//
// Thread safety: main thread only; picture preparation runs on the part's
// own worker and hands its result back here.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/people/profiles/picture_prep_queue.h"
#include "app/people/profiles/profile_draft.h"
#include "app/profile/avatar_emoji_font.h"

namespace kandro::media {
class FilePicker;
}

namespace kandro::profile {

class ProfileViewModel;

class ProfileAvatarEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the profile view model")
  // The view model's user id (the emoji picker's preview letter).
  Q_PROPERTY(QString kandroId READ kandroId NOTIFY changed)
  Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
  Q_PROPERTY(QByteArray avatar READ avatar NOTIFY changed)
  Q_PROPERTY(bool hasAvatarPicture READ hasAvatarPicture NOTIFY changed)
  Q_PROPERTY(QString avatarColor READ avatarColor NOTIFY changed)
  Q_PROPERTY(QString avatarEmoji READ avatarEmoji NOTIFY changed)
  Q_PROPERTY(bool hasAvatarEmoji READ hasAvatarEmoji NOTIFY changed)
  Q_PROPERTY(int avatarVisibility READ avatarVisibility NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  // The font that draws the avatar's emoji in colour ("" for the default).
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)
  // An animated picture is being fitted: the avatar menu is disabled.
  Q_PROPERTY(bool encoding READ encoding NOTIFY encodingChanged)

 public:
  // `owner` holds the draft and is the part's parent.
  explicit ProfileAvatarEditor(ProfileViewModel& owner);
  ~ProfileAvatarEditor() override;

  QString kandroId() const;
  bool hasAvatar() const;
  QByteArray avatar() const;
  bool hasAvatarPicture() const;
  QString avatarColor() const;
  QString avatarEmoji() const;
  bool hasAvatarEmoji() const;
  int avatarVisibility() const;
  QString initials() const;
  bool encoding() const { return encoding_; }
  QString emojiFontFamily() const { return avatarEmojiFontFamily(); }

  // What the emoji field keeps of `text` (its last character when that is
  // one emoji, else "").
  Q_INVOKABLE QString emojiFieldText(const QString& text) const;
  // The upper-cased first character of `id` (the emoji picker's preview).
  Q_INVOKABLE QString firstLetter(const QString& id) const;
  // "Everyone", "My Contacts" or "Only Me" in the app's language.
  Q_INVOKABLE QString visibilityTitle(int visibility) const;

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

 signals:
  void changed();
  void encodingChanged();
  void cropRequested(const QUrl& picture);

 private:
  const ProfileDraft& draft() const;
  void setEncoding(bool on);

  ProfileViewModel& owner_;
  bool encoding_ = false;
  media::FilePicker* picker_ = nullptr;
  PicturePrepQueue prep_;
};

}  // namespace kandro::profile
