#include "app/groups/group_edit_model.h"

#include <QFile>
#include <QQmlEngine>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/engine_services.h"
#include "app/groups/group_service.h"
#include "app/groups/group_text_limits.h"
#include "app/media/files/file_picker.h"
#include "app/people/profiles/avatar_text.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/avatar_emoji_font.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {

GroupEditModel::GroupEditModel(QObject* parent) : QObject(parent), storage_(nullptr) {}

GroupEditModel::~GroupEditModel() = default;

state::AppViewModel* GroupEditModel::appViewModel() const { return appVM_.data(); }
chat::ChatViewModel* GroupEditModel::chatViewModel() const { return chatVM_.data(); }

void GroupEditModel::setAppViewModel(state::AppViewModel* app) {
  if (app == appVM_) return;
  appVM_ = app;
  service_ = app ? dynamic_cast<GroupService*>(app->groupHost()) : nullptr;
  emit modelsChanged();
}

void GroupEditModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  profileStore_ = vm ? &vm->profileStore() : nullptr;
  emit modelsChanged();
}

void GroupEditModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  emit modelsChanged();
}

store::ChatPtr GroupEditModel::chat() const {
  const std::optional<store::Uuid> id = store::Uuid::parse(chatId_.toStdString());
  return id ? storage().chats().chat(*id) : nullptr;
}

void GroupEditModel::setName(const QString& text) {
  const QString cut = firstGraphemes(text, kGroupNameLimit);
  if (cut == name_) {
    // The field still shows the longer text: tell it the cut one.
    if (cut != text) emit fieldsChanged();
    return;
  }
  name_ = cut;
  emit fieldsChanged();
}

void GroupEditModel::setDesc(const QString& text) {
  const QString cut = firstGraphemes(text, kGroupDescLimit);
  if (cut == desc_) {
    if (cut != text) emit fieldsChanged();
    return;
  }
  desc_ = cut;
  emit fieldsChanged();
}

QString GroupEditModel::nameTitle() const {
  const store::ChatPtr c = chat();
  return chat::localized(c && c->kind() == store::ChatKind::channel ? "Channel name"
                                                                    : "Group name");
}

QString GroupEditModel::initial() const { return chat::avatarInitial(trimmedText(name_)); }

bool GroupEditModel::canSave() const { return !trimmedText(name_).isEmpty(); }

QString GroupEditModel::pictureColor() const {
  return QString::fromStdString(picture_.avatarColor.value_or(std::string()));
}

QString GroupEditModel::pictureEmoji() const {
  return QString::fromStdString(picture_.avatarEmoji.value_or(std::string()));
}

void GroupEditModel::load() {
  const store::ChatPtr c = chat();
  name_ = c ? QString::fromStdString(c->title()) : QString();
  desc_ = c ? QString::fromStdString(c->groupDesc().value_or(std::string())) : QString();
  picture_ = profile::ProfileDraft{};
  if (c && profileStore_) {
    const auto& rooms = profileStore_->rooms();
    if (auto it = rooms.find(QString::fromStdString(c->peerKandroId())); it != rooms.end()) {
      picture_ = it->second;
    }
  }
  pictureBefore_ = picture_;
  errorText_.reset();
  emit fieldsChanged();
  emit stateChanged();
}

void GroupEditModel::chooseColor(const QString& color) {
  picture_.avatar.reset();
  picture_.avatarEmoji.reset();
  picture_.avatarColor = color.toStdString();
  emit fieldsChanged();
}

void GroupEditModel::chooseEmoji(const QString& emoji, const QString& color) {
  picture_.avatar.reset();
  picture_.avatarEmoji = emoji.toStdString();
  picture_.avatarColor = color.toStdString();
  emit fieldsChanged();
}

QString GroupEditModel::emojiFieldText(const QString& text) const {
  return QString::fromStdString(profile::oneEmojiFieldText(text.toStdString()));
}

QString GroupEditModel::firstLetter(const QString& name) const {
  return QString::fromStdString(
      profile::avatarInitials(profile::ProfileDraft{}, name.toStdString()));
}

QString GroupEditModel::emojiFontFamily() const { return profile::avatarEmojiFontFamily(); }

void GroupEditModel::choosePicture(const QByteArray& bytes) {
  picture_.avatar = bytes;
  picture_.avatarColor.reset();
  picture_.avatarEmoji.reset();
  emit fieldsChanged();
}

bool GroupEditModel::choosePictureFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return false;
  choosePicture(bytes);
  return true;
}

void GroupEditModel::chooseFromGallery() {
  media::FilePickRequest request;
  request.title = tr("Choose from Gallery");
  request.nameFilters = {
      tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff)")};
  QPointer<GroupEditModel> self(this);
  (picker_ ? *picker_ : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->choosePictureFile(files.front());
  });
}

void GroupEditModel::removePicture() {
  picture_.avatar.reset();
  picture_.avatarColor.reset();
  picture_.avatarEmoji.reset();
  emit fieldsChanged();
}

void GroupEditModel::fail(QString text) {
  busy_ = false;
  errorText_ = std::move(text);
  emit stateChanged();
}

void GroupEditModel::save() {
  const store::ChatPtr c = chat();
  if (!c || busy_ || !canSave()) return;
  const QString desc = trimmedText(desc_);
  const QString storedDesc = QString::fromStdString(c->groupDesc().value_or(std::string()));
  const bool textsChanged =
      trimmedText(name_) != QString::fromStdString(c->title()) || desc != storedDesc;
  const bool pictureChanged = !(picture_ == pictureBefore_);
  if (!textsChanged && !pictureChanged) {
    emit dismissRequested();
    return;
  }
  if (!service_) return fail(groups::failureText(std::string(kGroupsUnavailable)));
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
  if (!textsChanged) return savePicture(true);
  QPointer<GroupEditModel> self(this);
  service_->encryption().editInfo(c->peerKandroId(), trimmedText(name_).toStdString(),
                                  desc.toStdString(),
                                  [self, pictureChanged](std::optional<QString> failure) {
                                    if (!self) return;
                                    if (failure) return self->fail(*failure);
                                    self->savePicture(pictureChanged);
                                  });
}

void GroupEditModel::savePicture(bool pictureChanged) {
  const store::ChatPtr c = chat();
  if (!pictureChanged || !c || !service_) {
    busy_ = false;
    emit stateChanged();
    emit dismissRequested();
    return;
  }
  QPointer<GroupEditModel> self(this);
  service_->encryption().setAvatarStyle(c->peerKandroId(), picture_,
                                        [self](std::optional<QString> failure) {
                                          if (!self) return;
                                          if (failure) return self->fail(*failure);
                                          self->busy_ = false;
                                          emit self->stateChanged();
                                          emit self->dismissRequested();
                                        });
}

}  // namespace kandro::groups

namespace kandro::groups {

store::StorageService& GroupEditModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the group editor");
}

}  // namespace kandro::groups
