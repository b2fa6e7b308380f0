#include "app/groups/group_invite_model.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include "app/groups/group_service.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {

GroupInviteModel::GroupInviteModel(QObject* parent)
    : QObject(parent), openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

GroupInviteModel::~GroupInviteModel() = default;

state::AppViewModel* GroupInviteModel::appViewModel() const { return appVM_.data(); }

void GroupInviteModel::setAppViewModel(state::AppViewModel* app) {
  if (app == appVM_) return;
  appVM_ = app;
  service_ = app ? dynamic_cast<GroupService*>(app->groupHost()) : nullptr;
  emit modelsChanged();
}

void GroupInviteModel::setRoomId(const QString& room) {
  if (room == roomId_) return;
  roomId_ = room;
  emit modelsChanged();
}

void GroupInviteModel::setInitialLink(const QString& link) {
  if (link == link_) return;
  link_ = link;
  emit linkChanged();
}

void GroupInviteModel::setInitialKeyed(bool keyed) {
  if (keyed == keyed_) return;
  keyed_ = keyed;
  emit linkChanged();
}

QString GroupInviteModel::footer() const {
  return chat::localized(keyed_ ? "Anyone with this link can read the group's name and join. "
                                  "Replace the link if it leaks."
                                : "Anyone with this link can join.");
}

bool GroupInviteModel::canShare() const {
  const QUrl url(link_, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

QUrl GroupInviteModel::mailtoUrl() const {
  if (!canShare()) return {};
  // Every reserved character of the link escaped, so the link is the body.
  return QUrl::fromEncoded("mailto:?body=" + QUrl::toPercentEncoding(link_), QUrl::StrictMode);
}

void GroupInviteModel::copy() {
  // No clipboard without a GUI application (as in a console test run).
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (QClipboard* clipboard = gui ? QGuiApplication::clipboard() : nullptr) {
    clipboard->clear();
    clipboard->setText(link_);
  }
  if (copied_) return;
  copied_ = true;
  emit stateChanged();
}

void GroupInviteModel::share() {
  if (!canShare() || !openUrl) return;
  const bool failed = !openUrl(mailtoUrl());
  if (failed == shareFailed_) return;
  shareFailed_ = failed;
  emit stateChanged();
}

void GroupInviteModel::replace() {
  if (!service_ || busy_) return;
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
  QPointer<GroupInviteModel> self(this);
  service_->invites().inviteLink(roomId_.toStdString(), true,
                                 [self](std::optional<GroupLink> fresh, GroupFailure failure) {
                                   if (!self) return;
                                   self->busy_ = false;
                                   if (!fresh) {
                                     self->errorText_ = self->service_->failureText(failure.reason);
                                   } else {
                                     self->link_ = fresh->urlString();
                                     self->keyed_ = !fresh->key.value_or(std::string()).empty();
                                     self->copied_ = false;
                                     emit self->linkChanged();
                                   }
                                   emit self->stateChanged();
                                 });
}

}  // namespace kandro::groups
