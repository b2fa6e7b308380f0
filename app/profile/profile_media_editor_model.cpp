#include "app/profile/profile_media_editor_model.h"
#include <QQmlEngine>

#include <set>

#include <QCoreApplication>

#include "app/media/files/file_picker.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/people/profiles/media_strip_layout.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_form_rules.h"
#include "app/people/profiles/profile_picture_prep.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/profile_store_link.h"

namespace kandro::profile {

namespace {

std::vector<std::string> toStd(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.size()));
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList toQt(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

QString unusableText() {
  return QCoreApplication::translate("ProfileMediaEditor", kPictureUnusableText);
}

}  // namespace

ProfileMediaEditorModel::ProfileMediaEditorModel(QObject* parent) : QAbstractListModel(parent) {
  follow();
}

ProfileMediaEditorModel::~ProfileMediaEditorModel() = default;

int ProfileMediaEditorModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ProfileMediaEditorModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const ProfileWireMedia& item = items_[static_cast<size_t>(index.row())];
  switch (role) {
    case MediaIdRole:
      return QString::fromStdString(item.id);
    case ThumbRole:
      return thumb(QString::fromStdString(item.id));
    case KindRole:
      return QString::fromStdString(item.kind);
    default:
      return {};
  }
}

QHash<int, QByteArray> ProfileMediaEditorModel::roleNames() const {
  return {{MediaIdRole, "mediaId"}, {ThumbRole, "thumb"}, {KindRole, "kind"}};
}

ProfileStore* ProfileMediaEditorModel::store() const { return liveStore(); }

void ProfileMediaEditorModel::setStore(ProfileStore* store) {
  if (!link_.setGiven(store)) return;
  follow();
  emit storeChanged();
}

ProfileStore* ProfileMediaEditorModel::liveStore() const { return link_.live(); }

void ProfileMediaEditorModel::follow() {
  if (!link_.refollow(this)) return;
  ProfileStore* live = liveStore();
  if (live) {
    ProfileMediaStore* media = &live->media();
    connect(live, &ProfileStore::profileChanged, this, &ProfileMediaEditorModel::takeItems);
    connect(media, &ProfileMediaStore::thumbsChanged, this, [this] {
      if (!items_.empty()) emit dataChanged(index(0), index(count() - 1), {ThumbRole});
    });
    connect(media, &ProfileMediaStore::filesLoadedChanged, this,
            &ProfileMediaEditorModel::filesLoadedChanged);
    for (auto signal : {&ProfileMediaStore::isChangingChanged, &ProfileMediaStore::errorChanged}) {
      connect(media, signal, this, &ProfileMediaEditorModel::stateChanged);
    }
  }
  takeItems();
}

void ProfileMediaEditorModel::takeItems() {
  ProfileStore* live = liveStore();
  std::vector<ProfileWireMedia> now =
      live ? live->profile().media : std::vector<ProfileWireMedia>{};
  if (now == items_) return;
  beginResetModel();
  items_ = std::move(now);
  endResetModel();
  emit itemsChanged();
  emit stateChanged();
  if (live && !items_.empty()) live->media().loadThumbs(kandroId_, items_);
}

void ProfileMediaEditorModel::setServices(ProfileServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (sync_ == nullptr && services->sync() != nullptr) {
    sync_ = services->sync();
    // The limit read before the services may differ from the sync's.
    emit stateChanged();
  }
}

void ProfileMediaEditorModel::classBegin() {
  link_.takeFromEngineOf(this);
  follow();
}

int ProfileMediaEditorModel::limit() const {
  if (limit_ >= 1) return limit_;
  return sync_ ? sync_->profileMediaLimit() : contacts::ContactsSync::kDefaultProfileMediaLimit;
}

void ProfileMediaEditorModel::setLimit(int limit) {
  if (limit == limit_) return;
  limit_ = limit;
  emit stateChanged();
}

int ProfileMediaEditorModel::pickerLimit() const { return mediaPickerLimit(limit(), count()); }

bool ProfileMediaEditorModel::canAdd() const {
  return canAddMedia(count(), limit(), encoding_, changing());
}

bool ProfileMediaEditorModel::changing() const {
  ProfileStore* live = liveStore();
  return live && live->media().isChanging();
}

QString ProfileMediaEditorModel::error() const {
  ProfileStore* live = liveStore();
  return live && live->media().error() ? *live->media().error() : QString();
}

bool ProfileMediaEditorModel::hasError() const {
  ProfileStore* live = liveStore();
  return live && live->media().error().has_value();
}

QString ProfileMediaEditorModel::counter() const {
  return QStringLiteral("%1/%2").arg(count()).arg(limit());
}

int ProfileMediaEditorModel::filesLoaded() const {
  ProfileStore* live = liveStore();
  return live ? static_cast<int>(live->media().filesLoaded()) : 0;
}

void ProfileMediaEditorModel::appeared() {
  if (ProfileStore* live = liveStore(); live && !items_.empty())
    live->media().loadThumbs(kandroId_, items_);
  emit stateChanged();
}

void ProfileMediaEditorModel::setEncoding(bool on) {
  if (encoding_ == on) return;
  encoding_ = on;
  emit stateChanged();
}

void ProfileMediaEditorModel::setError(const QString& text) {
  if (ProfileStore* live = liveStore()) live->media().setError(text);
}

void ProfileMediaEditorModel::dismissError() {
  if (ProfileStore* live = liveStore()) live->media().setError(std::nullopt);
}

void ProfileMediaEditorModel::chooseFromGallery() {
  if (!canAdd()) return;
  media::FilePickRequest request;
  request.title = tr("Choose from Gallery");
  request.nameFilters = {
      tr("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff)")};
  request.multiple = true;
  const int most = pickerLimit();
  QPointer<ProfileMediaEditorModel> self(this);
  (picker_ ? *picker_ : media::systemFilePicker())
      .pick(request, [self, most](const QStringList& files) {
        if (self) self->addLibraryFiles(files.mid(0, most));
      });
}

void ProfileMediaEditorModel::addLibraryFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  setEncoding(true);
  QPointer<ProfileMediaEditorModel> self(this);
  using Batch = std::vector<std::optional<QByteArray>>;
  prep_.run<Batch>(
      [paths] {
        Batch out;
        for (const QString& path : paths) {
          const std::optional<QByteArray> bytes = readFileBytes(path);
          out.push_back(bytes ? prepareGalleryData(*bytes) : std::nullopt);
        }
        return out;
      },
      [self](Batch batch) {
        if (!self) return;
        ProfileStore* live = self->liveStore();
        bool failed = false;
        std::vector<QByteArray> ready;
        for (auto& item : batch) {
          if (item) {
            ready.push_back(std::move(*item));
          } else {
            failed = true;
          }
        }
        if (failed) self->setError(unusableText());
        if (live) {
          for (auto& bytes : ready) live->media().queued.push_back(std::move(bytes));
          live->media().sendNextQueued();
        }
        self->setEncoding(false);
      });
}

void ProfileMediaEditorModel::addGalleryFile(const QUrl& file) {
  if (!file.isLocalFile() || !canAdd()) return;
  const QString path = file.toLocalFile();
  setEncoding(true);
  QPointer<ProfileMediaEditorModel> self(this);
  prep_.run<std::optional<QByteArray>>([path] { return prepareGalleryFile(path); },
                                       [self](std::optional<QByteArray> bytes) {
                                         if (!self) return;
                                         if (!bytes) {
                                           self->setError(unusableText());
                                         } else if (ProfileStore* live = self->liveStore()) {
                                           live->media().add(*bytes);
                                         }
                                         self->setEncoding(false);
                                       });
}

void ProfileMediaEditorModel::deleteItem(const QString& mediaId) {
  if (ProfileStore* live = liveStore()) live->media().deleteItem(mediaId);
}

double ProfileMediaEditorModel::shift(int me, int from, double dragX) const {
  return stripShift(me, from >= 0 ? std::optional<int>(from) : std::nullopt, dragX, count());
}

void ProfileMediaEditorModel::drop(int from, double dragX) {
  std::vector<std::string> ids;
  for (const auto& item : items_) ids.push_back(item.id);
  const auto order = droppedOrder(ids, from, dragX);
  if (!order) return;
  if (ProfileStore* live = liveStore()) live->media().reorder(toQt(*order));
}

QStringList ProfileMediaEditorModel::pages(bool hasAvatar, const QStringList& removed) const {
  const std::vector<std::string> gone = toStd(removed);
  return toQt(galleryPageIds(hasAvatar, items_, std::set<std::string>(gone.begin(), gone.end())));
}

QString ProfileMediaEditorModel::stepped(const QStringList& pages, const QString& current,
                                         int step) const {
  return QString::fromStdString(steppedPage(toStd(pages), current.toStdString(), step));
}

QVariantMap ProfileMediaEditorModel::deletion(const QStringList& pages,
                                              const QString& current) const {
  const GalleryDeletion d = galleryDeletion(toStd(pages), current.toStdString());
  return {{QStringLiteral("deletes"), d.deletes},
          {QStringLiteral("closes"), d.closes},
          {QStringLiteral("next"), QString::fromStdString(d.next)}};
}

int ProfileMediaEditorModel::swipeStep(double width, double height) const {
  return profile::swipeStep(width, height);
}

QSizeF ProfileMediaEditorModel::fittedSize(const QString& mediaId, double width, double height,
                                           bool fill) const {
  for (const auto& item : items_) {
    if (item.id == mediaId.toStdString()) return profile::fittedSize(item, {width, height}, fill);
  }
  return profile::fittedSize(ProfileWireMedia{}, {width, height}, fill);
}

QByteArray ProfileMediaEditorModel::fullFile(const QString& mediaId) {
  ProfileStore* live = liveStore();
  if (!live) return {};
  const std::optional<QByteArray> bytes =
      readFileBytes(live->media().folder(true) + QLatin1Char('/') + mediaFileName(mediaId));
  if (bytes && !bytes->isEmpty()) return *bytes;
  for (const auto& item : items_) {
    if (item.id == mediaId.toStdString()) live->media().loadFile(kandroId_, item);
  }
  return {};
}

QByteArray ProfileMediaEditorModel::thumb(const QString& mediaId) const {
  ProfileStore* live = liveStore();
  if (!live) return {};
  const auto& thumbs = live->media().thumbs();
  const auto it = thumbs.find(mediaId);
  return it == thumbs.end() ? QByteArray() : it->second;
}

}  // namespace kandro::profile
