#include "app/groups/join_group_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {
namespace {

bool isMember(const store::ChatPtr& chat) {
  return chat && !chat->groupState() && chat->groupRole();
}

}  // namespace

JoinGroupModel::JoinGroupModel(QObject* parent) : QObject(parent), storage_(nullptr) {}

JoinGroupModel::~JoinGroupModel() = default;

state::AppViewModel* JoinGroupModel::appViewModel() const { return appVM_.data(); }

void JoinGroupModel::setAppViewModel(state::AppViewModel* app) {
  if (app == appVM_) return;
  appVM_ = app;
  service_ = app ? dynamic_cast<GroupService*>(app->groupHost()) : nullptr;
  emit modelsChanged();
}

void JoinGroupModel::setInitialLink(const QString& link) {
  if (link == initialLink_) return;
  initialLink_ = link;
  emit initialLinkChanged();
  // An opener that gives its link once the sheet is up.
  if (wasShown_) shown();
}

void JoinGroupModel::setLinkText(const QString& text) {
  if (text == linkText_) return;
  linkText_ = text;
  emit linkTextChanged();
  card_.reset();
  errorText_.reset();
  emit stateChanged();
  lookUp();
}

QString JoinGroupModel::placeholder() const { return groupLinkPrefix() + QString::fromUtf8("…"); }

QString JoinGroupModel::footerText() const {
  if (!linkText_.isEmpty() && !GroupLink::parse(linkText_)) {
    return chat::localized("This is not a Kandro invitation link.");
  }
  if (!card_) {
    return chat::localized(
        "Paste the link you were sent. The group or channel is shown before you join.");
  }
  return {};
}

QString JoinGroupModel::cardRoom() const {
  return card_ ? QString::fromStdString(card_->roomId) : QString();
}

QString JoinGroupModel::cardName() const {
  return card_ ? QString::fromStdString(card_->name.value_or("")) : QString();
}

QString JoinGroupModel::cardInitial() const { return chat::avatarInitial(cardName()); }

bool JoinGroupModel::isChannel() const {
  return card_ && card_->type == std::optional<std::string>("channel");
}

QString JoinGroupModel::kindLine() const {
  if (!card_) return {};
  const std::int64_t count = card_->members.value_or(0);
  return isChannel() ? chat::localizedCount("Channel · %lld subscriber",
                                            "Channel · %lld subscribers", count)
                     : chat::localizedCount("Group · %lld member", "Group · %lld members", count);
}

QString JoinGroupModel::cardDescription() const {
  return card_ ? QString::fromStdString(card_->desc.value_or("")) : QString();
}

QString JoinGroupModel::joinLabel() const {
  return chat::localized(isChannel() ? "Join Channel" : "Join Group");
}

GroupAvatarStore* JoinGroupModel::avatars() const {
  return service_ ? service_->avatarStore() : nullptr;
}

QString JoinGroupModel::channelLink(const QString& room) const {
  return GroupLink{room.toStdString(), std::nullopt, std::nullopt}.urlString();
}

void JoinGroupModel::shown() {
  wasShown_ = true;
  if (linkText_.isEmpty() && !initialLink_.isEmpty()) setLinkText(initialLink_);
}

void JoinGroupModel::paste() {
  // No clipboard without a GUI application (as in a console test run).
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  const QClipboard* clipboard = gui ? QGuiApplication::clipboard() : nullptr;
  setLinkText(clipboard ? clipboard->text() : QString());
}

void JoinGroupModel::lookUp() {
  const std::optional<GroupLink> link = GroupLink::parse(linkText_);
  if (!link || busy_ || !service_) return;
  if (store::ChatPtr chat = storage().chats().chat(link->room); isMember(chat)) {
    openChat(chat);
    return;
  }
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
  QPointer<JoinGroupModel> self(this);
  service_->invites().peek(
      *link, [self, asked = *link](std::optional<app::GroupInfoWire> info, GroupFailure failure) {
        if (!self) return;
        self->busy_ = false;
        if (GroupLink::parse(self->linkText_) != asked) {
          emit self->stateChanged();
          self->lookUp();
          return;
        }
        if (!info) {
          self->errorText_ = self->service_->failureText(failure.reason);
        } else {
          self->card_ = info;
          if (auto* store = self->avatars())
            store->apply(info->roomId, info->avatar, {}, asked.invite);
        }
        emit self->stateChanged();
      });
}

void JoinGroupModel::join() {
  const std::optional<GroupLink> link = GroupLink::parse(linkText_);
  if (!link || busy_ || !service_) return;
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
  QPointer<JoinGroupModel> self(this);
  service_->invites().join(*link, [self](store::ChatPtr chat, GroupFailure failure) {
    if (!self) return;
    self->busy_ = false;
    if (!chat) {
      self->errorText_ = self->service_->failureText(failure.reason);
      emit self->stateChanged();
      return;
    }
    emit self->stateChanged();
    self->openChat(chat);
  });
}

void JoinGroupModel::openChat(const store::ChatPtr& chat) {
  const QString id = QString::fromStdString(chat->id().toString());
  app::AppNotifications& bus = notices();
  // Closing the sheet may delete this model; nothing below touches it.
  emit dismissRequested();
  emit bus.showChat(id);
}

void JoinGroupModel::disappear() {
  if (!card_) return;
  const store::ChatPtr chat = storage().chats().chat(card_->roomId);
  if (chat && chat->groupRole()) return;
  if (auto* store = avatars()) store->remove(card_->roomId);
}

}  // namespace kandro::groups

namespace kandro::groups {

store::StorageService& JoinGroupModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the group join sheet");
}

app::AppNotifications& JoinGroupModel::notices() const {
  return app::givenOrProvided(notices_, qmlEngine(this), "the group join sheet");
}

}  // namespace kandro::groups
