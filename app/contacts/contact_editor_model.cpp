#include "app/contacts/contact_editor_model.h"
#include <QQmlEngine>
#include "app/client/engine_services.h"

#include <unordered_set>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/peer_id_search.h"
#include "app/client/app_notifications.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::contacts {

namespace {

// A Kandro ID as New Chat and the user search take it: at most 24 characters.
constexpr int kMaxIdLength = 24;

constexpr int kAvatarSide = 512;
constexpr int kAvatarQuality = 70;

std::optional<std::string> stored(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

std::vector<std::string> storedList(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList shown(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

QString shown(const std::optional<std::string>& text) {
  return QString::fromStdString(text.value_or(""));
}

}  // namespace

int ContactEditorModel::maxIdLength() { return kMaxIdLength; }

bool ContactEditorModel::isValidId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,%1}$").arg(kMaxIdLength));
  if (!pattern.isValid()) return false;
  // "$" also matches before a final line break; the match must cover it all.
  const QRegularExpressionMatch match = pattern.match(id);
  return match.hasMatch() && match.capturedLength() == id.size();
}

QStringList ContactEditorModel::cleaned(const QStringList& list) {
  QStringList out;
  for (const QString& entry : list) {
    qsizetype from = 0, to = entry.size();
    auto horizontal = [](QChar c) {
      return c == ' ' || c == '\t' || c.category() == QChar::Separator_Space;
    };
    while (from < to && horizontal(entry[from])) ++from;
    while (to > from && horizontal(entry[to - 1])) --to;
    if (to > from) out << entry.mid(from, to - from);
  }
  return out;
}

QByteArray ContactEditorModel::avatarFromPicture(const QByteArray& bytes) {
  QBuffer source;
  source.setData(bytes);
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kAvatarSide || size.height() > kAvatarSide)) {
    reader.setScaledSize(size.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio));
  }
  QImage picture = reader.read();
  if (picture.isNull()) return bytes;
  if (picture.width() > kAvatarSide || picture.height() > kAvatarSide) {
    picture =
        picture.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, picture);
  painter.end();
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  if (!flat.save(&out, "JPEG", kAvatarQuality)) return bytes;
  return jpeg;
}

ContactEditorModel::ContactEditorModel(QObject* parent) : QObject(parent) {
  connect(&search_, &UserSearchDebounce::appStateChanged, this,
          &ContactEditorModel::rebuildSuggestions);
  checkFormat();
}

ContactEditorModel::~ContactEditorModel() {
  // Going away closes the sheet too; nothing may call back into this model.
  disconnect(&search_, nullptr, this, nullptr);
  disappear();
}

store::StorageService& ContactEditorModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the contact editor");
}

state::AppViewModel* ContactEditorModel::appViewModel() const { return search_.app(); }
chat::ChatViewModel* ContactEditorModel::chatViewModel() const { return search_.chat(); }

void ContactEditorModel::setAppViewModel(state::AppViewModel* vm) {
  if (search_.setAppViewModel(vm)) emit modelsChanged();
}

void ContactEditorModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (search_.setChatViewModel(vm)) emit modelsChanged();
}

void ContactEditorModel::startAdd(bool hasPrefill, const QString& prefill) {
  contact_.reset();
  givenName_ = familyName_ = middleName_ = organizationName_ = jobTitle_ = notes_ = QString();
  phoneNumbers_.clear();
  emailAddresses_.clear();
  avatarData_.clear();
  pickedId_.reset();
  setShowDuplicateAlert(false);
  setErrorMessage(std::nullopt);
  emit fieldsChanged();
  emit avatarChanged();
  isEditMode_ = false;
  kandroIdLocked_ = hasPrefill;
  kandroId_ = hasPrefill ? prefill.toLower() : QString();
  emit modeChanged();
  emit kandroIdChanged();
  checkFormat();
  rebuildSuggestions();
}

bool ContactEditorModel::startEdit(const QString& contactId) {
  const auto id = store::Uuid::parse(contactId.toStdString());
  store::ContactPtr c = id ? storage().contact(*id) : nullptr;
  if (!c) return false;
  contact_ = c;
  pickedId_.reset();
  setShowDuplicateAlert(false);
  setErrorMessage(std::nullopt);
  isEditMode_ = true;
  kandroIdLocked_ = false;
  kandroId_ = QString::fromStdString(c->kandroId());
  givenName_ = shown(c->givenName());
  familyName_ = shown(c->familyName());
  middleName_ = shown(c->middleName());
  organizationName_ = shown(c->organizationName());
  jobTitle_ = shown(c->jobTitle());
  phoneNumbers_ = shown(c->phoneNumbers());
  emailAddresses_ = shown(c->emailAddresses());
  notes_ = shown(c->notes());
  avatarData_.clear();
  if (c->avatarData()) {
    avatarData_ = QByteArray(reinterpret_cast<const char*>(c->avatarData()->data()),
                             static_cast<qsizetype>(c->avatarData()->size()));
  }
  emit modeChanged();
  emit kandroIdChanged();
  emit fieldsChanged();
  emit avatarChanged();
  checkFormat();
  rebuildSuggestions();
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
  if (pickedId_ && *pickedId_ == kandroId_) {
    search_.cancel();
  } else {
    search_.schedule(kandroId_);
  }
  checkFormat();
  rebuildSuggestions();
}

void ContactEditorModel::checkFormat() {
  if (isValidId(kandroId_)) return;
  setErrorMessage(chat::localized(
      "Invalid kandroId format. Must be 1–24 lowercase Latin letters, digits, and underscores "
      "(a-z0-9_)."));
}

QString ContactEditorModel::avatarUrl() const {
  if (avatarData_.isEmpty()) return {};
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(avatarData_.toBase64());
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

void ContactEditorModel::setPhone(int index, const QString& text) {
  if (index < 0 || index >= phoneNumbers_.size() || phoneNumbers_[index] == text) return;
  phoneNumbers_[index] = text;
  emit fieldsChanged();
}
void ContactEditorModel::addPhone() {
  phoneNumbers_ << QString();
  emit fieldsChanged();
}
void ContactEditorModel::removePhone(int index) {
  if (index < 0 || index >= phoneNumbers_.size()) return;
  phoneNumbers_.removeAt(index);
  emit fieldsChanged();
}
void ContactEditorModel::setEmail(int index, const QString& text) {
  if (index < 0 || index >= emailAddresses_.size() || emailAddresses_[index] == text) return;
  emailAddresses_[index] = text;
  emit fieldsChanged();
}
void ContactEditorModel::addEmail() {
  emailAddresses_ << QString();
  emit fieldsChanged();
}
void ContactEditorModel::removeEmail(int index) {
  if (index < 0 || index >= emailAddresses_.size()) return;
  emailAddresses_.removeAt(index);
  emit fieldsChanged();
}

void ContactEditorModel::loadAvatar(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return;
  avatarData_ = avatarFromPicture(bytes);
  emit avatarChanged();
}

void ContactEditorModel::removeAvatar() {
  if (avatarData_.isEmpty()) return;
  avatarData_.clear();
  emit avatarChanged();
}

void ContactEditorModel::chooseAvatar() {
  media::FilePickRequest request;
  request.title = chat::localized("Add Avatar");
  request.nameFilters = {tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")};
  QPointer<ContactEditorModel> self(this);
  (picker_ ? *picker_ : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->loadAvatar(files.first());
  });
}

void ContactEditorModel::pick(const QString& id) {
  pickedId_ = id;
  if (id == kandroId_) {
    search_.cancel();
    rebuildSuggestions();
    return;
  }
  setKandroId(id);
}

void ContactEditorModel::fill(const QVariantMap& person) {
  givenName_ = person.value("givenName").toString();
  familyName_ = person.value("familyName").toString();
  middleName_ = person.value("middleName").toString();
  organizationName_ = person.value("organizationName").toString();
  jobTitle_ = person.value("jobTitle").toString();
  phoneNumbers_ = person.value("phoneNumbers").toStringList();
  emailAddresses_ = person.value("emailAddresses").toStringList();
  emit fieldsChanged();
}

void ContactEditorModel::storeFields(store::Contact& c) const {
  c.setKandroId(kandroId_.toStdString());
  c.setGivenName(stored(givenName_));
  c.setFamilyName(stored(familyName_));
  c.setMiddleName(stored(middleName_));
  c.setOrganizationName(stored(organizationName_));
  c.setJobTitle(stored(jobTitle_));
  c.setPhoneNumbers(storedList(cleaned(phoneNumbers_)));
  c.setEmailAddresses(storedList(cleaned(emailAddresses_)));
  c.setNotes(stored(notes_));
  if (avatarData_.isEmpty()) {
    c.setAvatarData(std::nullopt);
  } else {
    c.setAvatarData(store::Bytes(avatarData_.begin(), avatarData_.end()));
  }
}

void ContactEditorModel::classBegin() {
  if (sync_ == nullptr) sync_ = app::providedByEngine<ContactsSync>(qmlEngine(this));
  notices_.followEngineOf(this);
}

bool ContactEditorModel::save() {
  if (!isValidId(kandroId_)) {
    setErrorMessage(chat::localized("Invalid kandroId format"));
    return false;
  }
  store::StorageService& s = storage();
  store::ContactPtr same = s.contact(kandroId_.toStdString());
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
      for (const store::ChatPtr& chat : s.allChats()) {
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
  if (search_.app()) {
    search_.app()->setContacts(s.allContacts());
    search_.app()->reloadChats();
  }
  if (editing) {
    notices_.post([](app::AppNotifications& n) { emit n.contactUpdated(); });
  } else {
    notices_.post([](app::AppNotifications& n) { emit n.contactAdded(); });
  }
  emit dismissRequested();
  return true;
}

void ContactEditorModel::disappear() { search_.cancel(); }

void ContactEditorModel::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

void ContactEditorModel::rebuildSuggestions() {
  QStringList out;
  const bool hidden = isEditMode_ || kandroIdLocked_ || kandroId_.isEmpty() ||
                      (pickedId_ && *pickedId_ == kandroId_);
  if (search_.app() && !hidden) {
    std::unordered_set<std::string> known;
    for (const store::ContactPtr& c : search_.app()->contacts()) known.insert(c->kandroId());
    for (const std::string& id : search_.app()->search().users()) {
      if (!known.contains(id)) out << QString::fromStdString(id);
    }
  }
  if (out == suggestions_) return;
  suggestions_ = std::move(out);
  emit suggestionsChanged();
}

}  // namespace kandro::contacts
