// ProfileSave: the chain of save steps, its watchdog and its resend.
#include "app/people/profiles/profile_save.h"

#include <QPointer>

#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_language.h"

namespace kandro::profile {

ProfileSave::ProfileSave(const ProfileStoreContext& context, const OwnProfileRecord& own,
                         QObject* parent)
    : QObject(parent), context_(context), own_(own) {}

void ProfileSave::setSaveError(std::optional<QString> text) {
  saveError_ = std::move(text);
  emit saveErrorChanged();
}

void ProfileSave::setSaving(bool on) {
  if (isSaving_ == on) return;
  isSaving_ = on;
  emit isSavingChanged();
}

bool ProfileSave::isAnswerTo(const QString& reqId) const { return reqId_ && reqId == *reqId_; }

void ProfileSave::save(const ProfileDraft& draft) {
  auto client = context_.liveClient();
  if (!client || isSaving_) return;

  const bool storedPicture = OwnProfileRecord::holdsPicture(own_.view);
  const bool upload = draft.avatar && (!own_.avatarBytes || *draft.avatar != *own_.avatarBytes);
  const bool remove = storedPicture && !draft.avatar && !draft.avatarColor;

  const QString body = QString::fromStdString(toJson(wireDataFromDraft(draft)).dump());
  QPointer<ProfileSave> weak(this);
  Step profileStep = [weak, body]() -> std::optional<QString> {
    if (!weak) return std::nullopt;
    auto c = weak->context_.liveClient();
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
  userId_ = context_.userId;
  awaitStep(*reqId, std::move(profileStep));

  std::weak_ptr<app::KandroClient> started = client;
  if (upload) {
    afterStep_ = [started, picture = *draft.avatar,
                  color = draft.avatarColor]() -> std::optional<QString> {
      auto c = started.lock();
      if (!c) return std::nullopt;
      return c->profiles().putAvatarOnColor(picture,
                                            color ? QString::fromStdString(*color) : QString());
    };
  } else if (remove) {
    afterStep_ = [started]() -> std::optional<QString> {
      auto c = started.lock();
      if (!c) return std::nullopt;
      return c->profiles().deleteAvatar();
    };
  } else {
    afterStep_.reset();
  }
}

void ProfileSave::awaitStep(const QString& reqId, Step step) {
  reqId_ = reqId;
  step_ = std::move(step);
  resent_ = false;
  startWatch();
}

void ProfileSave::startWatch() {
  watch_.reset();
  QPointer<ProfileSave> weak(this);
  watch_ = context_.clock.after(kSaveWatchSeconds, [weak] {
    if (!weak || !weak->isSaving_) return;
    weak->context_.write(QString("profile: save got no answer in %1 s, given up")
                             .arg(static_cast<int>(kSaveWatchSeconds)));
    weak->finish(app::localizedString(kCouldNotReachText));
  });
}

void ProfileSave::resume() {
  if (!isSaving_) return;
  // A save belongs to the user who started it; it never goes out over
  // another user's connection.
  if (userId_ == context_.userId && !resent_ && step_) {
    if (auto reqId = (*step_)()) {
      context_.write("profile: save sent again over the new connection");
      resent_ = true;
      reqId_ = *reqId;
      startWatch();
      return;
    }
  }
  context_.write("profile: save lost with the connection, given up");
  finish(app::localizedString(kCouldNotReachText));
}

void ProfileSave::fail(const QString& error) { finish(error); }

void ProfileSave::finish(std::optional<QString> error) {
  watch_.reset();
  step_.reset();
  resent_ = false;
  setSaving(false);
  reqId_.reset();
  afterStep_.reset();
  userId_.clear();
  if (error) {
    setSaveError(std::move(error));
  } else {
    ++savedCount_;
    emit savedCountChanged();
  }
}

void ProfileSave::advance() {
  if (!afterStep_) {
    finish(std::nullopt);
    return;
  }
  Step step = std::move(*afterStep_);
  afterStep_.reset();
  if (auto reqId = step()) {
    awaitStep(*reqId, std::move(step));
  } else {
    finish(app::localizedString(kNotConnectedText));
  }
}

}  // namespace kandro::profile
