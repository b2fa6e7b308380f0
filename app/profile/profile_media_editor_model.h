// `ProfileMediaEditorModel`: the own profile gallery behind the media
// editor, its strip and the gallery sheet. As a list it holds the stored
// profile's items in display order (roles below) with their previews as the
// media store publishes them. It turns picked files into upload-ready
// pictures off the main thread (photos one after another, in the order
// chosen), queues them for the media store, sends deletions and drag
// reorders, and answers the strip's and gallery's arithmetic.
//
// The gallery's size is the service's limit (`limit`), read from the contact
// sync unless a test sets it.
//
// Thread safety: main thread only; preparation runs on the model's worker.
#pragma once

#include <vector>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "app/people/profiles/picture_prep_queue.h"
#include "app/people/profiles/profile_wire.h"
#include "app/profile/profile_services.h"
#include "app/profile/profile_store_link.h"

namespace kandro::contacts {
class ContactsSync;
}

namespace kandro::media {
class FilePicker;
}

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {

class ProfileStore;

// Shown when a picked picture cannot be made small enough or read.
inline constexpr const char* kPictureUnusableText = "This picture cannot be used.";

class ProfileMediaEditorModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // A `ProfileStore`; the one of the engine that made it when not given.
  // What the model takes from the app (`ProfileServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::profile::ProfileServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY storeChanged)
  Q_PROPERTY(QString kandroId MEMBER kandroId_ NOTIFY storeChanged)
  Q_PROPERTY(int count READ count NOTIFY itemsChanged)
  // The service's limit; a test may set it (below 1: the contact sync's).
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY stateChanged)
  Q_PROPERTY(int pickerLimit READ pickerLimit NOTIFY stateChanged)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY stateChanged)
  Q_PROPERTY(bool encoding READ encoding NOTIFY stateChanged)
  Q_PROPERTY(bool changing READ changing NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
  // "3/10".
  Q_PROPERTY(QString counter READ counter NOTIFY stateChanged)
  // Grows whenever a full file arrives: pages read their file again.
  Q_PROPERTY(int filesLoaded READ filesLoaded NOTIFY filesLoadedChanged)

 public:
  enum Role {
    MediaIdRole = Qt::UserRole + 1,  // QString
    ThumbRole,                       // QByteArray, empty while unknown
    KindRole,                        // QString
  };
  Q_ENUM(Role)

  // The service's limit comes from the contact sync of `services`, unless
  // one was set.
  ProfileServices* services() const { return services_; }
  void setServices(ProfileServices* services);
  // QQmlParserStatus: a model the QML engine makes follows that engine's
  // profile store (app/client/engine_services.h).
  void classBegin() override;
  void componentComplete() override {}

  explicit ProfileMediaEditorModel(QObject* parent = nullptr);
  ~ProfileMediaEditorModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  ProfileStore* store() const;
  void setStore(ProfileStore* store);
  int count() const { return static_cast<int>(items_.size()); }
  int limit() const;
  void setLimit(int limit);
  int pickerLimit() const;
  bool canAdd() const;
  bool encoding() const { return encoding_; }
  bool changing() const;
  QString error() const;
  bool hasError() const;
  QString counter() const;
  int filesLoaded() const;
  const std::vector<ProfileWireMedia>& items() const { return items_; }

  // The dialogs to use (the desktop's by default); the picker is not owned.
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }

  // The editor came on screen: previews are asked for.
  Q_INVOKABLE void appeared();
  // "Choose from Gallery": up to `pickerLimit` pictures.
  Q_INVOKABLE void chooseFromGallery();
  // Prepares picked photos in order and queues what could be made.
  void addLibraryFiles(const QStringList& paths);
  // A GIF or sticker file picked from the saved ones: prepared and added.
  Q_INVOKABLE void addGalleryFile(const QUrl& file);
  Q_INVOKABLE void dismissError();

  Q_INVOKABLE void deleteItem(const QString& mediaId);
  // The strip: how far the thumbnail at `me` slides while the one at `from`
  // (-1: none) is dragged by `dragX`, and the drop that may reorder.
  Q_INVOKABLE double shift(int me, int from, double dragX) const;
  Q_INVOKABLE void drop(int from, double dragX);

  // The gallery: its pages without `removed`, paging, deletion and layout.
  Q_INVOKABLE QStringList pages(bool hasAvatar, const QStringList& removed) const;
  Q_INVOKABLE QString stepped(const QStringList& pages, const QString& current, int step) const;
  // {"deletes": bool, "closes": bool, "next": string}
  Q_INVOKABLE QVariantMap deletion(const QStringList& pages, const QString& current) const;
  Q_INVOKABLE int swipeStep(double width, double height) const;
  Q_INVOKABLE QSizeF fittedSize(const QString& mediaId, double width, double height,
                                bool fill) const;
  // The full file of an item when it is on disk; asks for it otherwise.
  Q_INVOKABLE QByteArray fullFile(const QString& mediaId);
  Q_INVOKABLE QByteArray thumb(const QString& mediaId) const;

 signals:
  void servicesChanged();
  void storeChanged();
  void itemsChanged();
  void stateChanged();
  void filesLoadedChanged();

 private:
  ProfileStore* liveStore() const;
  void follow();
  void takeItems();
  void setEncoding(bool on);
  void setError(const QString& text);

  ProfileStoreLink link_;
  QString kandroId_;
  std::vector<ProfileWireMedia> items_;
  int limit_ = 0;
  // The contact sync the service's limit comes from; none: the default.
  ProfileServices* services_ = nullptr;
  QPointer<contacts::ContactsSync> sync_;
  bool encoding_ = false;
  media::FilePicker* picker_ = nullptr;
  PicturePrepQueue prep_;
};

}  // namespace kandro::profile
