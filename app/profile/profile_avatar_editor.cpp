// ProfileAvatarEditor: the avatar menu's edits on the view model's draft and
// the preparation of picked pictures.
#include "app/profile/profile_avatar_editor.h"

#include <optional>
#include <utility>

#include <QImage>
#include <QPointer>

#include "app/media/files/file_picker.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/people/profiles/avatar_edits.h"
#include "app/people/profiles/avatar_text.h"
#include "app/people/profiles/profile_picture_prep.h"
#include "app/profile/profile_view_model.h"

namespace kandro::profile {
namespace {

QString text(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString();
}

// The still picture as a PNG in the app's private folder, for the crop sheet.
std::optional<QUrl> privateCopy(const QImage& image) {
  const QString path = media::newPrivateTempPath(QStringLiteral("png"));
  if (path.isEmpty() || !image.save(path, "PNG")) return std::nullopt;
  return QUrl::fromLocalFile(path);
}

void pickOne(media::FilePicker* picker, QString title, QStringList filters,
             const QPointer<ProfileAvatarEditor>& self) {
  media::FilePickRequest request;
  request.title = std::move(title);
  request.nameFilters = std::move(filters);
  (picker ? *picker : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->usePickedFile(QUrl::fromLocalFile(files.front()));
  });
}

}  // namespace

ProfileAvatarEditor::ProfileAvatarEditor(ProfileViewModel& owner) : QObject(&owner), owner_(owner) {
  connect(&owner, &ProfileViewModel::draftChanged, this, &ProfileAvatarEditor::changed);
}

ProfileAvatarEditor::~ProfileAvatarEditor() = default;

const ProfileDraft& ProfileAvatarEditor::draft() const { return owner_.draft(); }

QString ProfileAvatarEditor::kandroId() const { return owner_.kandroId(); }

bool ProfileAvatarEditor::hasAvatar() const { return profile::hasAvatar(draft()); }

QByteArray ProfileAvatarEditor::avatar() const { return draft().avatar.value_or(QByteArray()); }

bool ProfileAvatarEditor::hasAvatarPicture() const {
  return draft().avatar && !draft().avatar->isEmpty();
}

QString ProfileAvatarEditor::avatarColor() const { return text(draft().avatarColor); }

QString ProfileAvatarEditor::avatarEmoji() const { return text(draft().avatarEmoji); }

bool ProfileAvatarEditor::hasAvatarEmoji() const { return draft().avatarEmoji.has_value(); }

int ProfileAvatarEditor::avatarVisibility() const {
  return static_cast<int>(draft().avatarVisibility);
}

QString ProfileAvatarEditor::initials() const {
  return QString::fromStdString(avatarInitials(draft(), owner_.kandroId().toStdString()));
}

QString ProfileAvatarEditor::emojiFieldText(const QString& text) const {
  return QString::fromStdString(oneEmojiFieldText(text.toStdString()));
}

QString ProfileAvatarEditor::firstLetter(const QString& id) const {
  return QString::fromStdString(avatarInitials(ProfileDraft{}, id.toStdString()));
}

QString ProfileAvatarEditor::visibilityTitle(int visibility) const {
  return title(visibilityFromIndex(visibility));
}

void ProfileAvatarEditor::removeAvatar() {
  ProfileDraft edited = draft();
  profile::removeAvatar(edited);
  owner_.setDraft(std::move(edited));
}

void ProfileAvatarEditor::applyCrop(const QByteArray& picture) {
  if (picture.isEmpty()) return;
  ProfileDraft edited = draft();
  profile::applyCrop(edited, picture);
  owner_.setDraft(std::move(edited));
}

void ProfileAvatarEditor::applyEmoji(const QString& emoji, const QString& color) {
  const std::string kept = oneEmojiFieldText(emoji.toStdString());
  if (kept.empty() || kept != emoji.toStdString()) return;
  ProfileDraft edited = draft();
  profile::applyEmoji(edited, kept, color.toStdString());
  owner_.setDraft(std::move(edited));
}

void ProfileAvatarEditor::applyColor(const QString& color) {
  ProfileDraft edited = draft();
  profile::applyColor(edited, color.toStdString());
  owner_.setDraft(std::move(edited));
}

void ProfileAvatarEditor::setAvatarVisibility(int visibility) {
  ProfileDraft edited = draft();
  edited.avatarVisibility = visibilityFromIndex(visibility);
  owner_.setDraft(std::move(edited));
}

void ProfileAvatarEditor::setEncoding(bool on) {
  if (encoding_ == on) return;
  encoding_ = on;
  emit encodingChanged();
}

void ProfileAvatarEditor::chooseFromGallery() {
  if (encoding_) return;
  pickOne(picker_, tr("Choose from Gallery"),
          {tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff)")}, this);
}

void ProfileAvatarEditor::usePickedFile(const QUrl& file) {
  if (!file.isLocalFile() || encoding_) return;
  const QString path = file.toLocalFile();
  setEncoding(true);
  QPointer<ProfileAvatarEditor> self(this);
  // Decoding and the private copy both happen on the worker.
  struct Ready {
    std::optional<QByteArray> gif;
    std::optional<QUrl> still;
  };
  prep_.run<Ready>(
      [path] {
        AvatarPicture picture = prepareAvatarFile(path);
        Ready ready{std::move(picture.gif), std::nullopt};
        if (picture.still) ready.still = privateCopy(*picture.still);
        return ready;
      },
      [self](Ready ready) {
        if (!self) return;
        self->setEncoding(false);
        if (ready.gif) {
          ProfileDraft edited = self->draft();
          profile::applyAnimated(edited, *ready.gif);
          self->owner_.setDraft(std::move(edited));
        } else if (ready.still) {
          emit self->cropRequested(*ready.still);
        }
      });
}

}  // namespace kandro::profile
