// `ContactEditorModel`: the add/edit-contact sheet, with its text fields
// (`fields`), its avatar (`avatar`) and the users it suggests for the ID
// (`suggestions`) as parts. Add mode starts empty (or with a prefilled,
// lower-cased and locked Kandro ID); edit mode starts from a stored contact
// with its ID read-only. Every edit of the ID keeps only a-z, 0-9 and "_"
// and goes to the suggestions (not in edit mode or with a locked ID). Save
// needs an ID of 1 to 32 allowed characters (every registrable user name
// fits); it refuses a duplicate ID, stores the contact, links the chats of a
// new one, hands it to the contact sync, reloads the app state's contacts
// and asks the sheet to close; the other screens hear the store announce the
// contact.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/contacts/contact_avatar.h"
#include "app/contacts/contact_fields.h"
#include "app/contacts/contact_id_suggestions.h"
#include "app/contacts/contacts_services.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::contacts {

class ContactsSync;

class ContactEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  // What the model takes from the app (`ContactsServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::contacts::ContactsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY modeChanged)
  Q_PROPERTY(bool kandroIdLocked READ kandroIdLocked NOTIFY modeChanged)
  Q_PROPERTY(QString title READ title NOTIFY modeChanged)
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY kandroIdChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showDuplicateAlert READ showDuplicateAlert WRITE setShowDuplicateAlert NOTIFY
                 showDuplicateAlertChanged)
  Q_PROPERTY(QString duplicateMessage READ duplicateMessage NOTIFY kandroIdChanged)
  Q_PROPERTY(kandro::contacts::ContactIdSuggestions* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(kandro::contacts::ContactFields* fields READ fields CONSTANT)
  Q_PROPERTY(kandro::contacts::ContactAvatar* avatar READ avatar CONSTANT)

 public:
  // Longest Kandro ID the editor saves.
  static int maxIdLength();
  // Whether `id` passes the format check: 1 to maxIdLength() of a-z, 0-9, "_".
  static bool isValidId(const QString& id);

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
  // The store and the sync of `services`, unless set.
  ContactsServices* services() const { return services_; }
  void setServices(ContactsServices* services);

  // ---- parts ----
  ContactFields* fields() const { return fields_; }
  ContactAvatar* avatar() const { return avatar_; }
  ContactIdSuggestions* suggestions() const { return suggestions_; }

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
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasError() const { return errorMessage_.has_value(); }
  bool showDuplicateAlert() const { return showDuplicateAlert_; }
  void setShowDuplicateAlert(bool v);
  QString duplicateMessage() const;

  // The Save button. True when the contact was stored (the sheet closes).
  Q_INVOKABLE bool save();
  // The sheet went away, however it was closed.
  Q_INVOKABLE void disappear();

 signals:
  void servicesChanged();
  void modelsChanged();
  void modeChanged();
  void kandroIdChanged();
  void errorMessageChanged();
  void showDuplicateAlertChanged();
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  void setErrorMessage(std::optional<QString> message);
  void checkFormat();
  void storeFields(store::Contact& c) const;

  store::StorageService* storage_ = nullptr;
  ContactsServices* services_ = nullptr;
  ContactsSync* sync_ = nullptr;

  store::ContactPtr contact_;
  bool isEditMode_ = false;
  bool kandroIdLocked_ = false;
  QString kandroId_;
  std::optional<QString> errorMessage_;
  bool showDuplicateAlert_ = false;
  ContactFields* fields_;
  ContactAvatar* avatar_;
  ContactIdSuggestions* suggestions_;
};

}  // namespace kandro::contacts
