// `ContactEditorModel`: the add/edit-contact sheet. Add mode starts empty
// (or with a prefilled, lower-cased and locked Kandro ID); edit mode starts
// from a stored contact with its ID read-only. Every edit of the ID keeps
// only a-z, 0-9 and "_" and schedules a user search (not in edit mode or
// with a locked ID, not for the ID last picked from the suggestions); the
// suggestions are the search results that are not stored contacts. Save
// needs an ID of 1 to 32 allowed characters (every registrable user name
// fits); it refuses a duplicate ID, stores the contact, links the chats of a
// new one, hands it to the contact sync, reloads the app state's contacts,
// posts `contactAdded` or `contactUpdated` and asks the sheet to close.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "app/client/followed_notices.h"
#include "app/contacts/user_search_debounce.h"
#include "app/media/files/file_picker.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::contacts {

class ContactsSync;

class ContactEditorModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY modeChanged)
  Q_PROPERTY(bool kandroIdLocked READ kandroIdLocked NOTIFY modeChanged)
  Q_PROPERTY(QString title READ title NOTIFY modeChanged)
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY kandroIdChanged)
  Q_PROPERTY(QString givenName MEMBER givenName_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString familyName MEMBER familyName_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString middleName MEMBER middleName_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString organizationName MEMBER organizationName_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString jobTitle MEMBER jobTitle_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString notes MEMBER notes_ NOTIFY fieldsChanged)
  Q_PROPERTY(QStringList phoneNumbers READ phoneNumbers NOTIFY fieldsChanged)
  Q_PROPERTY(QStringList emailAddresses READ emailAddresses NOTIFY fieldsChanged)
  Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY avatarChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showDuplicateAlert READ showDuplicateAlert WRITE setShowDuplicateAlert NOTIFY
                 showDuplicateAlertChanged)
  Q_PROPERTY(QString duplicateMessage READ duplicateMessage NOTIFY kandroIdChanged)
  Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)

 public:
  // Longest Kandro ID the editor saves.
  static int maxIdLength();
  // Whether `id` passes the format check: 1 to maxIdLength() of a-z, 0-9, "_".
  static bool isValidId(const QString& id);
  // The list after the save's clean-up: entries trimmed of spaces and tabs,
  // empty ones dropped, order kept.
  static QStringList cleaned(const QStringList& list);
  // The stored avatar of a picked picture: at most 512 pixels on its longest
  // side, transparent parts white, JPEG at quality 70; the bytes unchanged
  // when they are no picture.
  static QByteArray avatarFromPicture(const QByteArray& bytes);

  explicit ContactEditorModel(QObject* parent = nullptr);
  ~ContactEditorModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  // Null: no sync (a change stays local).
  void setSync(ContactsSync* sync) { sync_ = sync; }
  // The bus it posts on; none set: the one its QML engine was given. It must
  // outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // QQmlParserStatus: a model the QML engine makes follows the contact sync
  // and the bus that engine was given (app/client/engine_services.h), unless
  // set.
  void classBegin() override;
  void componentComplete() override {}
  UserSearchDebounce& search() { return search_; }

  // Add mode; `hasPrefill` with `prefill` fills and locks the ID.
  Q_INVOKABLE void startAdd(bool hasPrefill, const QString& prefill);
  // Edit mode for the stored contact `contactId`; false when there is none.
  Q_INVOKABLE bool startEdit(const QString& contactId);

  bool isEditMode() const { return isEditMode_; }
  bool kandroIdLocked() const { return kandroIdLocked_; }
  QString title() const;
  QString kandroId() const { return kandroId_; }
  void setKandroId(const QString& text);
  bool canSave() const { return isValidId(kandroId_); }
  QStringList phoneNumbers() const { return phoneNumbers_; }
  QStringList emailAddresses() const { return emailAddresses_; }
  bool hasAvatar() const { return !avatarData_.isEmpty(); }
  QString avatarUrl() const;
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasError() const { return errorMessage_.has_value(); }
  bool showDuplicateAlert() const { return showDuplicateAlert_; }
  void setShowDuplicateAlert(bool v);
  QString duplicateMessage() const;
  QStringList suggestions() const { return suggestions_; }

  Q_INVOKABLE void setPhone(int index, const QString& text);
  Q_INVOKABLE void addPhone();
  Q_INVOKABLE void removePhone(int index);
  Q_INVOKABLE void setEmail(int index, const QString& text);
  Q_INVOKABLE void addEmail();
  Q_INVOKABLE void removeEmail(int index);
  // Reads a picked picture file into the avatar; a file that cannot be read
  // leaves the avatar as it was.
  Q_INVOKABLE void loadAvatar(const QString& path);
  Q_INVOKABLE void removeAvatar();
  // Asks for a picture file and takes it as the avatar.
  Q_INVOKABLE void chooseAvatar();
  // The file dialogs; the desktop's when none (tests put their own).
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }
  // A suggestion row.
  Q_INVOKABLE void pick(const QString& id);
  // Fills names, work, phones and e-mails from an address-book person (the
  // map of AddressBookPickerModel::person).
  Q_INVOKABLE void fill(const QVariantMap& person);
  // The Save button. True when the contact was stored (the sheet closes).
  Q_INVOKABLE bool save();
  // The sheet went away, however it was closed.
  Q_INVOKABLE void disappear();

 signals:
  void modelsChanged();
  void modeChanged();
  void kandroIdChanged();
  void fieldsChanged();
  void avatarChanged();
  void errorMessageChanged();
  void showDuplicateAlertChanged();
  void suggestionsChanged();
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  void setErrorMessage(std::optional<QString> message);
  void checkFormat();
  void rebuildSuggestions();
  void storeFields(store::Contact& c) const;

  store::StorageService* storage_ = nullptr;
  ContactsSync* sync_ = nullptr;
  media::FilePicker* picker_ = nullptr;
  UserSearchDebounce search_;

  store::ContactPtr contact_;
  bool isEditMode_ = false;
  bool kandroIdLocked_ = false;
  QString kandroId_;
  QString givenName_, familyName_, middleName_, organizationName_, jobTitle_, notes_;
  QStringList phoneNumbers_, emailAddresses_;
  QByteArray avatarData_;
  std::optional<QString> errorMessage_;
  std::optional<QString> pickedId_;
  bool showDuplicateAlert_ = false;
  QStringList suggestions_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::contacts
