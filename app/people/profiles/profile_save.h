// `ProfileSave`: saving the signed-in user's profile and avatar, a part of
// the profile store. A save is a chain of steps (the profile, then the
// picture's upload or removal), each watched for 60 seconds and sent once
// more over a new connection of the same user; it ends saved (the count goes
// up) or with an error text the profile screen shows.
//
// Thread safety: main thread only. Watchdogs hold the part through a
// QPointer and do nothing once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/people/profiles/profile_store_context.h"

namespace kandro::profile {

class ProfileSave : public QObject {
  Q_OBJECT

 public:
  // `context` and `own` belong to the store and outlive the part.
  ProfileSave(const ProfileStoreContext& context, const OwnProfileRecord& own,
              QObject* parent = nullptr);

  bool isSaving() const { return isSaving_; }
  int64_t savedCount() const { return savedCount_; }
  const std::optional<QString>& saveError() const { return saveError_; }
  // The profile screen clears the error when its alert closes.
  void setSaveError(std::optional<QString> text);

  void save(const ProfileDraft& draft);

  // ---- driven by the store ----
  // Whether `reqId` answers the step under way.
  bool isAnswerTo(const QString& reqId) const;
  // The step under way was answered: the next one goes out, or the save ends.
  void advance();
  // The step under way failed with `error`.
  void fail(const QString& error);
  // A new connection came: the step under way goes out once more, or the
  // save is given up.
  void resume();

 signals:
  void isSavingChanged();
  void savedCountChanged();
  void saveErrorChanged();

 private:
  // Sends one save request; its request id, or none when nothing was sent.
  using Step = std::function<std::optional<QString>()>;

  void startWatch();
  void finish(std::optional<QString> error);
  void setSaving(bool on);
  void awaitStep(const QString& reqId, Step step);

  const ProfileStoreContext& context_;
  const OwnProfileRecord& own_;

  bool isSaving_ = false;
  int64_t savedCount_ = 0;
  std::optional<QString> saveError_;
  std::optional<QString> reqId_;
  std::optional<Step> afterStep_;
  state::TimerPtr watch_;
  std::optional<Step> step_;
  bool resent_ = false;
  // The user whose save is under way: a save is never carried over to
  // another user's connection.
  QString userId_;
};

}  // namespace kandro::profile
