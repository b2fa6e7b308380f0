#include "app/contacts/contact_editor_model.h"
#include <QQmlEngine>

#include <QRegularExpression>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/peer_id_search.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::contacts {

namespace {

// A Kandro ID as New Chat and the user search take it: at most 24 characters.
constexpr int kMaxIdLength = 24;

}  // namespace

int ContactEditorModel::maxIdLength() { return kMaxIdLength; }

bool ContactEditorModel::isValidId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,%1}$").arg(kMaxIdLength));
  if (!pattern.isValid()) return false;
  // "$" also matches before a final line break; the match must cover it all.
  const QRegularExpressionMatch match = pattern.match(id);
  return match.hasMatch() && match.capturedLength() == id.size();
}

ContactEditorModel::ContactEditorModel(QObject* parent)
    : QObject(parent),
      fields_(new ContactFields(this)),
      avatar_(new ContactAvatar(this)),
      suggestions_(new ContactIdSuggestions(*this)) {
  checkFormat();
}

ContactEditorModel::~ContactEditorModel() {
  // Going away closes the sheet too; nothing may call back into this model.
  disconnect(&suggestions_->search(), nullptr, suggestions_, nullptr);
  disappear();
}

store::StorageService& ContactEditorModel::storage() const {
  return ContactsServices::storageOf(storage_, services_, "the contact editor");
}

state::AppViewModel* ContactEditorModel::appViewModel() const {
  return suggestions_->search().app();
}
chat::ChatViewModel* ContactEditorModel::chatViewModel() const {
  return suggestions_->search().chat();
}

void ContactEditorModel::setAppViewModel(state::AppViewModel* vm) {
  if (suggestions_->search().setAppViewModel(vm)) emit modelsChanged();
}

void ContactEditorModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (suggestions_->search().setChatViewModel(vm)) emit modelsChanged();
}

void ContactEditorModel::startAdd(bool hasPrefill, const QString& prefill) {
  contact_.reset();
  suggestions_->forgetPick();
  setShowDuplicateAlert(false);
  setErrorMessage(std::nullopt);
  fields_->clear();
  avatar_->clear();
  isEditMode_ = false;
  kandroIdLocked_ = hasPrefill;
  kandroId_ = hasPrefill ? prefill.toLower() : QString();
  emit modeChanged();
  emit kandroIdChanged();
  checkFormat();
  suggestions_->rebuild();
}

bool ContactEditorModel::startEdit(const QString& contactId) {
  const auto id = store::Uuid::parse(contactId.toStdString());
  store::ContactPtr c = id ? storage().chats().contact(*id) : nullptr;
  if (!c) return false;
  contact_ = c;
  suggestions_->forgetPick();
  setShowDuplicateAlert(false);
  setErrorMessage(std::nullopt);
  isEditMode_ = true;
  kandroIdLocked_ = false;
  kandroId_ = QString::fromStdString(c->kandroId());
  emit modeChanged();
  emit kandroIdChanged();
  fields_->loadFrom(*c);
  avatar_->loadFrom(*c);
  checkFormat();
  suggestions_->rebuild();
  return true;
}

QString ContactEditorModel::title() const {
  return chat::localized(isEditMode_ ? "Edit Contact" : "New Contact");
}

void ContactEditorModel::setKandroId(const QString& text) {
  if (isEditMode_ || kandroIdLocked_) return;
  const QString filtered = chat::PeerIdSearch::normalized(text);
  if (filtered == kandroId_) {
    // The field showed `text` for a moment; it goes back to the allowed form.
    if (filtered != text) emit kandroIdChanged();
    return;
  }
  kandroId_ = filtered;
  emit kandroIdChanged();
  setErrorMessage(std::nullopt);
  suggestions_->idEdited(kandroId_);
  checkFormat();
  suggestions_->rebuild();
}

void ContactEditorModel::checkFormat() {
  if (isValidId(kandroId_)) return;
  setErrorMessage(chat::localized(
      "Invalid kandroId format. Must be 1–24 lowercase Latin letters, digits, and underscores "
      "(a-z0-9_)."));
}

void ContactEditorModel::setShowDuplicateAlert(bool v) {
  if (v == showDuplicateAlert_) return;
  showDuplicateAlert_ = v;
  emit showDuplicateAlertChanged();
}

QString ContactEditorModel::duplicateMessage() const {
  return chat::localizedWith(
      "A contact with Kandro ID %@ already exists. Please use a different ID or edit the existing "
      "contact.",
      kandroId_);
}

void ContactEditorModel::storeFields(store::Contact& c) const {
  c.setKandroId(kandroId_.toStdString());
  fields_->storeInto(c);
  avatar_->storeInto(c);
}

void ContactEditorModel::setServices(ContactsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  if (sync_ == nullptr) sync_ = services->sync();
  emit servicesChanged();
}

bool ContactEditorModel::save() {
  if (!isValidId(kandroId_)) {
    setErrorMessage(chat::localized("Invalid kandroId format"));
    return false;
  }
  store::StorageService& s = storage();
  store::ContactPtr same = s.chats().contact(kandroId_.toStdString());
  const bool editing = isEditMode_ && contact_;
  if (editing) {
    if (same && same->id() != contact_->id()) {
      setErrorMessage(chat::localized("A contact with this Kandro ID already exists"));
      return false;
    }
    const std::string previous = contact_->kandroId();
    storeFields(*contact_);
    if (Status saved = s.checkedSave(); !saved.ok()) {
      setErrorMessage(
          chat::localizedWith("Save failed: %@", QString::fromStdString(saved.message())));
      return false;
    }
    if (sync_) sync_->contactSaved(contact_, previous);
  } else {
    if (same) {
      setShowDuplicateAlert(true);
      return false;
    }
    store::ContactPtr created = store::Contact::make(
        store::Uuid::random(), "", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt, store::now());
    storeFields(*created);
    s.context().insert(created);
    Status saved = s.checkedSave();
    if (saved.ok()) {
      const QString name =
          QString::fromStdString(created->displayName().value_or(created->kandroId()));
      for (const store::ChatPtr& chat : s.chats().allChats()) {
        if (chat->peerKandroId() != created->kandroId()) continue;
        chat->setContactId(created->id());
        chat->setTitle(name.toStdString());
      }
      saved = s.checkedSave();
    }
    if (!saved.ok()) {
      setErrorMessage(
          chat::localizedWith("Save failed: %@", QString::fromStdString(saved.message())));
      return false;
    }
    if (sync_) sync_->contactSaved(created, std::nullopt);
    contact_ = created;
  }
  if (state::AppViewModel* app = appViewModel()) {
    app->setContacts(s.chats().allContacts());
    app->reloadChats();
  }
  emit dismissRequested();
  return true;
}

void ContactEditorModel::disappear() { suggestions_->search().cancel(); }

void ContactEditorModel::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace kandro::contacts
