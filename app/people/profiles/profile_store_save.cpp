// ProfileStore: saving the own profile and avatar as a chain of steps, each
// watched for 60 seconds and sent once more over a new connection.
#include <QPointer>

#include "app/client/app_language.h"
#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {
void ProfileStore::setSaving(bool on) {
  if (isSaving_ == on) return;
  isSaving_ = on;
  emit isSavingChanged();
}

void ProfileStore::save(const ProfileDraft& draft) {
  auto client = liveClient();
  if (!client || isSaving_) return;

  const bool storedPicture = holdsPicture(view_);
  const bool upload = draft.avatar && (!avatarBytes_ || *draft.avatar != *avatarBytes_);
  const bool remove = storedPicture && !draft.avatar && !draft.avatarColor;

  const QString body = QString::fromStdString(toJson(wireDataFromDraft(draft)).dump());
  QPointer<ProfileStore> weak(this);
  Step profileStep = [weak, body]() -> std::optional<QString> {
    if (!weak) return std::nullopt;
    auto c = weak->liveClient();
    if (!c) return std::nullopt;
    return c->profiles().setProfile(body);
  };
  const std::optional<QString> reqId = profileStep();
  if (!reqId) {
    setSaveError(app::localizedString(kNotConnectedText));
    return;
  }
  setSaving(true);
  setSaveError(std::nullopt);
  saveUserId_ = userId_;
  awaitStep(*reqId, std::move(profileStep));

  std::weak_ptr<app::KandroClient> started = client;
  if (upload) {
    afterSave_ = [started, picture = *draft.avatar,
                  color = draft.avatarColor]() -> std::optional<QString> {
      auto c = started.lock();
      if (!c) return std::nullopt;
      return c->profiles().putAvatarOnColor(picture,
                                            color ? QString::fromStdString(*color) : QString());
    };
  } else if (remove) {
    afterSave_ = [started]() -> std::optional<QString> {
      auto c = started.lock();
      if (!c) return std::nullopt;
      return c->profiles().deleteAvatar();
    };
  } else {
    afterSave_.reset();
  }
}

void ProfileStore::awaitStep(const QString& reqId, Step step) {
  saveReqId_ = reqId;
  saveStep_ = std::move(step);
  saveResent_ = false;
  startSaveWatch();
}

void ProfileStore::startSaveWatch() {
  saveWatch_.reset();
  QPointer<ProfileStore> weak(this);
  saveWatch_ = clock_.after(kSaveWatchSeconds, [weak] {
    if (!weak || !weak->isSaving_) return;
    weak->write(QString("profile: save got no answer in %1 s, given up")
                    .arg(static_cast<int>(kSaveWatchSeconds)));
    weak->finishSave(app::localizedString(kCouldNotReachText));
  });
}

void ProfileStore::resumeSave() {
  if (!isSaving_) return;
  // A save belongs to the user who started it; it never goes out over
  // another user's connection.
  if (saveUserId_ == userId_ && !saveResent_ && saveStep_) {
    if (auto reqId = (*saveStep_)()) {
      write("profile: save sent again over the new connection");
      saveResent_ = true;
      saveReqId_ = *reqId;
      startSaveWatch();
      return;
    }
  }
  write("profile: save lost with the connection, given up");
  finishSave(app::localizedString(kCouldNotReachText));
}

void ProfileStore::finishSave(std::optional<QString> error) {
  saveWatch_.reset();
  saveStep_.reset();
  saveResent_ = false;
  setSaving(false);
  saveReqId_.reset();
  afterSave_.reset();
  saveUserId_.clear();
  if (error) {
    setSaveError(std::move(error));
  } else {
    ++savedCount_;
    emit savedCountChanged();
  }
}

void ProfileStore::advanceSave() {
  if (!afterSave_) {
    finishSave(std::nullopt);
    return;
  }
  Step step = std::move(*afterSave_);
  afterSave_.reset();
  if (auto reqId = step()) {
    awaitStep(*reqId, std::move(step));
  } else {
    finishSave(app::localizedString(kNotConnectedText));
  }
}

}  // namespace kandro::profile
