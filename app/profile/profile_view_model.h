// `ProfileViewModel`: the state behind the own profile screen. It holds the
// draft the form edits, cleaned after every change, takes over the stored
// profile while the user has not edited anything (else only its gallery),
// saves through the profile store and asks the screen to close once a save
// has succeeded. Its parts work on the same draft: the form rows (`fields`)
// and the avatar with its menu (`avatar`).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/profile/profile_avatar_editor.h"
#include "app/profile/profile_form_fields.h"
#include "app/profile/profile_store_link.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {

class ProfileStore;

class ProfileViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  // A `ProfileStore`; the one of the engine that made it when not given.
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY storeChanged)
  // Whether the client was connected when the screen was made.
  Q_PROPERTY(bool connected MEMBER connected_ NOTIFY draftChanged)
  // Grows with every change of the draft; bindings read it to follow edits.
  Q_PROPERTY(int revision READ revision NOTIFY draftChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY storeStateChanged)
  Q_PROPERTY(QString saveError READ saveError NOTIFY storeStateChanged)
  Q_PROPERTY(bool hasSaveError READ hasSaveError NOTIFY storeStateChanged)
  Q_PROPERTY(bool mediaSupported READ mediaSupported NOTIFY storeStateChanged)
  Q_PROPERTY(kandro::profile::ProfileFormFields* fields READ fields CONSTANT)
  Q_PROPERTY(kandro::profile::ProfileAvatarEditor* avatar READ avatar CONSTANT)

 public:
  explicit ProfileViewModel(QObject* parent = nullptr);
  ~ProfileViewModel() override;

  QString kandroId() const { return kandroId_; }
  void setKandroId(const QString& id);
  ProfileStore* store() const;
  void setStore(ProfileStore* store);
  int revision() const { return revision_; }
  bool canSave() const;
  bool isSaving() const;
  QString saveError() const;
  bool hasSaveError() const;
  bool mediaSupported() const;

  // ---- parts ----
  ProfileFormFields* fields() const { return fields_; }
  ProfileAvatarEditor* avatar() const { return avatar_; }

  const ProfileDraft& draft() const { return draft_; }
  // Replaces the draft, cleaned (the parts' edits go through here).
  void setDraft(ProfileDraft draft);

  // The screen came on screen: the stored profile becomes the draft, and the
  // own profile is asked for again when connected.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void save();
  // The alert went away: the store's error is cleared.
  Q_INVOKABLE void dismissError();

  // QQmlParserStatus: follows the engine's store.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void kandroIdChanged();
  void storeChanged();
  void draftChanged();
  void storeStateChanged();
  // Every successful save of the store: the screen closes.
  void closeRequested();

 private:
  ProfileStore* liveStore() const;
  void follow();
  void onStoredProfileChanged();

  QString kandroId_;
  ProfileStoreLink link_;
  bool connected_ = false;
  ProfileDraft draft_;
  ProfileDraft stored_;
  int revision_ = 0;
  ProfileFormFields* fields_;
  ProfileAvatarEditor* avatar_;
};

}  // namespace kandro::profile
