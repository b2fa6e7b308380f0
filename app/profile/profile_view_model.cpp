#include "app/profile/profile_view_model.h"

#include <utility>

#include <QFile>
#include <QImage>

#include "app/media/files/file_picker.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/people/profiles/avatar_edits.h"
#include "app/people/profiles/avatar_text.h"
#include "app/people/profiles/profile_form_rules.h"
#include "app/people/profiles/profile_picture_prep.h"
#include "app/people/profiles/profile_sanitizer.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/profile_store_link.h"

namespace kandro::profile {

namespace {

ProfileVisibility visibilityOf(int v) {
  switch (v) {
    case 1:
      return ProfileVisibility::contacts;
    case 2:
      return ProfileVisibility::onlyMe;
    default:
      return ProfileVisibility::everyone;
  }
}

QString text(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString();
}

// The still picture as a PNG in the app's private folder, for the crop sheet.
std::optional<QUrl> privateCopy(const QImage& image) {
  const QString path = media::newPrivateTempPath(QStringLiteral("png"));
  if (path.isEmpty() || !image.save(path, "PNG")) return std::nullopt;
  return QUrl::fromLocalFile(path);
}

}  // namespace

namespace {

void pickOne(media::FilePicker* picker, QString title, QStringList filters,
             const QPointer<ProfileViewModel>& self) {
  media::FilePickRequest request;
  request.title = std::move(title);
  request.nameFilters = std::move(filters);
  (picker ? *picker : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->usePickedFile(QUrl::fromLocalFile(files.front()));
  });
}

}  // namespace

void ProfileViewModel::chooseFromGallery() {
  if (encoding_) return;
  pickOne(picker_, tr("Choose from Gallery"),
          {tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff)")}, this);
}

ProfileViewModel::ProfileViewModel(QObject* parent) : QObject(parent) { follow(); }

ProfileViewModel::~ProfileViewModel() = default;

void ProfileViewModel::classBegin() {
  link_.takeFromEngineOf(this);
  follow();
}

void ProfileViewModel::setKandroId(const QString& id) {
  if (id == kandroId_) return;
  kandroId_ = id;
  emit kandroIdChanged();
  emit draftChanged();
}

ProfileStore* ProfileViewModel::store() const { return liveStore(); }

void ProfileViewModel::setStore(ProfileStore* store) {
  if (!link_.setGiven(store)) return;
  follow();
  emit storeChanged();
}

ProfileStore* ProfileViewModel::liveStore() const { return link_.live(); }

void ProfileViewModel::follow() {
  if (!link_.refollow(this)) return;
  ProfileStore* live = liveStore();
  if (!live) return;
  stored_ = live->profile();
  connect(live, &ProfileStore::profileChanged, this, &ProfileViewModel::onStoredProfileChanged);
  connect(live, &ProfileStore::savedCountChanged, this, &ProfileViewModel::closeRequested);
  for (auto signal : {&ProfileStore::isSavingChanged, &ProfileStore::saveErrorChanged}) {
    connect(live, signal, this, &ProfileViewModel::storeStateChanged);
  }
  connect(&live->media(), &ProfileMediaStore::isSupportedChanged, this,
          &ProfileViewModel::storeStateChanged);
  // Save enables against the stored profile.
  connect(live, &ProfileStore::profileChanged, this, &ProfileViewModel::draftChanged);
  emit storeStateChanged();
}

void ProfileViewModel::onStoredProfileChanged() {
  ProfileStore* live = liveStore();
  if (!live) return;
  const ProfileDraft& now = live->profile();
  if (draft_ == stored_) {
    stored_ = now;
    setDraft(now);
    return;
  }
  stored_ = now;
  ProfileDraft kept = draft_;
  kept.media = now.media;
  setDraft(std::move(kept));
}

void ProfileViewModel::setDraft(ProfileDraft draft) {
  draft_ = sanitize(draft);
  ++revision_;
  emit draftChanged();
}

void ProfileViewModel::edited() { setDraft(draft_); }

bool ProfileViewModel::canSave() const {
  const ProfileStore* live = liveStore();
  return live && connected_ && !(draft_ == live->profile());
}

bool ProfileViewModel::isSaving() const {
  const ProfileStore* live = liveStore();
  return live && live->isSaving();
}

QString ProfileViewModel::saveError() const {
  const ProfileStore* live = liveStore();
  return live && live->saveError() ? *live->saveError() : QString();
}

bool ProfileViewModel::hasSaveError() const {
  const ProfileStore* live = liveStore();
  return live && live->saveError().has_value();
}

bool ProfileViewModel::mediaSupported() const {
  ProfileStore* live = liveStore();
  return live && live->media().isSupported();
}

QString ProfileViewModel::email() const {
  return draft_.email ? QString::fromStdString(*draft_.email) : QStringLiteral("\u2014");
}

bool ProfileViewModel::canAddPhone() const { return profile::canAddPhone(draft_.phones.size()); }

bool ProfileViewModel::hasAvatar() const { return profile::hasAvatar(draft_); }

QString ProfileViewModel::avatarColor() const { return text(draft_.avatarColor); }

QString ProfileViewModel::avatarEmoji() const { return text(draft_.avatarEmoji); }

QString ProfileViewModel::initials() const {
  return QString::fromStdString(avatarInitials(draft_, kandroId_.toStdString()));
}

void ProfileViewModel::appeared() {
  ProfileStore* live = liveStore();
  if (!live) return;
  stored_ = live->profile();
  setDraft(stored_);
  if (connected_) live->refresh();
}

void ProfileViewModel::save() {
  if (ProfileStore* live = liveStore()) live->save(draft_);
}

void ProfileViewModel::dismissError() {
  if (ProfileStore* live = liveStore()) live->setSaveError(std::nullopt);
}

ProfileField* ProfileViewModel::field(const QString& key) {
  return const_cast<ProfileField*>(std::as_const(*this).field(key));
}

const ProfileField* ProfileViewModel::field(const QString& key) const {
  if (key == QLatin1String("givenName")) return &draft_.givenName;
  if (key == QLatin1String("familyName")) return &draft_.familyName;
  if (key == QLatin1String("middleName")) return &draft_.middleName;
  if (key == QLatin1String("organization")) return &draft_.organization;
  if (key == QLatin1String("jobTitle")) return &draft_.jobTitle;
  if (key == QLatin1String("notes")) return &draft_.notes;
  return nullptr;
}

QString ProfileViewModel::fieldValue(const QString& key) const {
  const ProfileField* f = field(key);
  return f ? QString::fromStdString(f->value) : QString();
}

void ProfileViewModel::setFieldValue(const QString& key, const QString& value) {
  ProfileField* f = field(key);
  if (!f || f->value == value.toStdString()) return;
  f->value = value.toStdString();
  edited();
}

int ProfileViewModel::fieldVisibility(const QString& key) const {
  const ProfileField* f = field(key);
  return f ? static_cast<int>(f->visibility) : 0;
}

void ProfileViewModel::setFieldVisibility(const QString& key, int visibility) {
  ProfileField* f = field(key);
  if (!f || f->visibility == visibilityOf(visibility)) return;
  f->visibility = visibilityOf(visibility);
  edited();
}

bool ProfileViewModel::hasValue(const QString& text) const {
  return fieldHasValue(text.toStdString());
}

QString ProfileViewModel::phoneValue(int index) const {
  if (index < 0) return {};
  return QString::fromStdString(phoneAt(draft_.phones, static_cast<size_t>(index)).value);
}

void ProfileViewModel::setPhoneValue(int index, const QString& value) {
  if (index < 0 || static_cast<size_t>(index) >= draft_.phones.size()) return;
  ProfileField f = draft_.phones[static_cast<size_t>(index)];
  if (f.value == value.toStdString()) return;
  f.value = value.toStdString();
  setPhoneAt(draft_.phones, static_cast<size_t>(index), std::move(f));
  edited();
}

int ProfileViewModel::phoneVisibility(int index) const {
  if (index < 0) return static_cast<int>(ProfileVisibility::onlyMe);
  return static_cast<int>(phoneAt(draft_.phones, static_cast<size_t>(index)).visibility);
}

void ProfileViewModel::setPhoneVisibility(int index, int visibility) {
  if (index < 0 || static_cast<size_t>(index) >= draft_.phones.size()) return;
  draft_.phones[static_cast<size_t>(index)].visibility = visibilityOf(visibility);
  edited();
}

void ProfileViewModel::addPhone() {
  profile::addPhone(draft_.phones);
  edited();
}

void ProfileViewModel::removePhone(int index) {
  if (index < 0) return;
  removePhoneAt(draft_.phones, static_cast<size_t>(index));
  edited();
}

QString ProfileViewModel::visibilityTitle(int visibility) const {
  return title(visibilityOf(visibility));
}

QString ProfileViewModel::emojiFieldText(const QString& text) const {
  return QString::fromStdString(oneEmojiFieldText(text.toStdString()));
}

QString ProfileViewModel::firstLetter(const QString& id) const {
  return QString::fromStdString(avatarInitials(ProfileDraft{}, id.toStdString()));
}

void ProfileViewModel::removeAvatar() {
  profile::removeAvatar(draft_);
  edited();
}

void ProfileViewModel::applyCrop(const QByteArray& picture) {
  if (picture.isEmpty()) return;
  profile::applyCrop(draft_, picture);
  edited();
}

void ProfileViewModel::applyEmoji(const QString& emoji, const QString& color) {
  const std::string kept = oneEmojiFieldText(emoji.toStdString());
  if (kept.empty() || kept != emoji.toStdString()) return;
  profile::applyEmoji(draft_, kept, color.toStdString());
  edited();
}

void ProfileViewModel::applyColor(const QString& color) {
  profile::applyColor(draft_, color.toStdString());
  edited();
}

void ProfileViewModel::setAvatarVisibility(int visibility) {
  draft_.avatarVisibility = visibilityOf(visibility);
  edited();
}

void ProfileViewModel::setEncoding(bool on) {
  if (encoding_ == on) return;
  encoding_ = on;
  emit encodingChanged();
}

void ProfileViewModel::usePickedFile(const QUrl& file) {
  if (!file.isLocalFile() || encoding_) return;
  const QString path = file.toLocalFile();
  setEncoding(true);
  QPointer<ProfileViewModel> self(this);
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
          profile::applyAnimated(self->draft_, *ready.gif);
          self->edited();
        } else if (ready.still) {
          emit self->cropRequested(*ready.still);
        }
      });
}

}  // namespace kandro::profile
