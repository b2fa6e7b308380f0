#include "app/profile/profile_view_model.h"

#include <utility>

#include "app/people/profiles/profile_sanitizer.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/profile_store_link.h"

namespace kandro::profile {

ProfileViewModel::ProfileViewModel(QObject* parent)
    : QObject(parent),
      fields_(new ProfileFormFields(*this)),
      avatar_(new ProfileAvatarEditor(*this)) {
  follow();
}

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
  ProfileSave* saving = &live->saving();
  connect(saving, &ProfileSave::savedCountChanged, this, &ProfileViewModel::closeRequested);
  for (auto signal : {&ProfileSave::isSavingChanged, &ProfileSave::saveErrorChanged}) {
    connect(saving, signal, this, &ProfileViewModel::storeStateChanged);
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

bool ProfileViewModel::canSave() const {
  const ProfileStore* live = liveStore();
  return live && connected_ && !(draft_ == live->profile());
}

bool ProfileViewModel::isSaving() const {
  ProfileStore* live = liveStore();
  return live && live->saving().isSaving();
}

QString ProfileViewModel::saveError() const {
  ProfileStore* live = liveStore();
  return live && live->saving().saveError() ? *live->saving().saveError() : QString();
}

bool ProfileViewModel::hasSaveError() const {
  ProfileStore* live = liveStore();
  return live && live->saving().saveError().has_value();
}

bool ProfileViewModel::mediaSupported() const {
  ProfileStore* live = liveStore();
  return live && live->media().isSupported();
}

void ProfileViewModel::appeared() {
  ProfileStore* live = liveStore();
  if (!live) return;
  stored_ = live->profile();
  setDraft(stored_);
  if (connected_) live->refresh();
}

void ProfileViewModel::save() {
  if (ProfileStore* live = liveStore()) live->saving().save(draft_);
}

void ProfileViewModel::dismissError() {
  if (ProfileStore* live = liveStore()) live->saving().setSaveError(std::nullopt);
}

}  // namespace kandro::profile
