#include "app/library/media_library_model.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "app/library/emoji_catalogue.h"
#include "app/media/library/media_library.h"
#include "app/media/library/media_library_settings.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

const QStringList kTabOrder{QStringLiteral("gif"), QStringLiteral("stickers"),
                            QStringLiteral("emoji")};

QStringList urlsOf(const QStringList& paths) {
  QStringList out;
  out.reserve(paths.size());
  for (const QString& p : paths) out.push_back(QUrl::fromLocalFile(p).toString());
  return out;
}

// Runs `work` on `pool` and hands its result to `done` on the model's thread,
// unless the model is gone by then.
template <typename Work, typename Done>
void runLoad(QThreadPool& pool, MediaLibraryModel* model, Work work, Done done) {
  QPointer<MediaLibraryModel> guard(model);
  pool.start([guard, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, done = std::move(done), result = std::move(result)]() mutable {
          if (guard) std::invoke(done, *guard, std::move(result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

MediaLibraryModel::MediaLibraryModel(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(2);
  // Made ahead (at the app's start): the grid has its emoji when first shown.
  if (EmojiCatalog::loaded()) {
    emojiLoaded_ = true;
    emoji_ = EmojiCatalog::search(query_);
    return;
  }
  // The catalogue's first load lays out every emoji: not on the GUI thread.
  runLoad(
      pool_, this,
      [] {
        EmojiCatalog::search(QStringLiteral("a"));
        return true;
      },
      [](MediaLibraryModel& m, bool) {
        m.emojiLoaded_ = true;
        m.searchEmoji();
      });
}

MediaLibraryModel::~MediaLibraryModel() { pool_.waitForDone(); }

QString MediaLibraryModel::emojiFontFamily() const {
  const QStringList& families = EmojiCatalog::fontFamilies();
  return families.isEmpty() ? QString() : families.first();
}

void MediaLibraryModel::setTabs(const QStringList& tabs) {
  if (tabs == tabs_) return;
  tabs_ = tabs;
  emit tabsChanged();
}

QStringList MediaLibraryModel::tabBar() const {
  QStringList out;
  for (const QString& t : kTabOrder) {
    if (tabs_.contains(t)) out.push_back(t);
  }
  return out;
}

QString MediaLibraryModel::currentTabFor(const QString& stored, const QStringList& tabs) {
  const QString t = kTabOrder.contains(stored) ? stored : QStringLiteral("emoji");
  if (tabs.contains(t)) return t;
  return tabs.isEmpty() ? QStringLiteral("emoji") : tabs.last();
}

QString MediaLibraryModel::currentTab() const {
  auto settings = app::openUserSettings();
  const QVariant stored = settings->value(app::stored::kMediaPickerTab.name());
  return currentTabFor(stored.typeId() == QMetaType::QString
                           ? stored.toString()
                           : app::stored::kMediaPickerTab.fallbackValue(),
                       tabs_);
}

void MediaLibraryModel::chooseTab(const QString& tab) {
  if (!kTabOrder.contains(tab)) return;
  app::stored::write(*app::openUserSettings(), app::stored::kMediaPickerTab, tab);
  emit tabsChanged();
}

void MediaLibraryModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  emit gifsChanged();
  emit stickersChanged();
  searchEmoji();
}

QStringList MediaLibraryModel::gifs() const { return urlsOf(filterMedia(allGifs_, query_)); }
QStringList MediaLibraryModel::stickers() const {
  return urlsOf(filterMedia(allStickers_, query_));
}

void MediaLibraryModel::load() {
  reloadStickers();
  reloadGifs();
  readRecentEmoji();
}

void MediaLibraryModel::reloadGifs() {
  runLoad(
      pool_, this, [] { return savedGIFs(); }, &MediaLibraryModel::setAllGifs);
}

void MediaLibraryModel::setAllGifs(QStringList list) {
  allGifs_ = std::move(list);
  emit gifsChanged();
}

void MediaLibraryModel::reloadStickers() {
  runLoad(
      pool_, this,
      [] {
        QStringList keep = stickerFiles();
        keep += listMediaFolder(savedMediaFolder(QStringLiteral("gif-saved")));
        keep += listMediaFolder(media::mediaDirectory(QStringLiteral("gif")));
        pruneMediaIdentities(keep);
        return savedStickers();
      },
      [](MediaLibraryModel& m, QStringList list) {
        m.allStickers_ = std::move(list);
        emit m.stickersChanged();
      });
}

void MediaLibraryModel::searchEmoji() {
  if (!emojiLoaded_) return;
  emoji_ = EmojiCatalog::search(query_);
  emit emojiChanged();
}

void MediaLibraryModel::readRecentEmoji() {
  auto settings = app::openUserSettings();
  recentEmoji_ = storedTextList(*settings, app::stored::kRecentEmoji);
  emit recentEmojiChanged();
}

void MediaLibraryModel::rememberRecentEmoji(QSettings& settings, const QString& emoji) {
  QStringList list{emoji};
  for (const QString& e : storedTextList(settings, app::stored::kRecentEmoji)) {
    if (e != emoji) list.push_back(e);
  }
  if (list.size() > kRecentEmojiLimit) list.resize(kRecentEmojiLimit);
  storeTextList(settings, app::stored::kRecentEmoji, list);
}

void MediaLibraryModel::pickEmoji(const QString& emoji) {
  {
    auto settings = app::openUserSettings();
    rememberRecentEmoji(*settings, emoji);
  }
  readRecentEmoji();
}

QString MediaLibraryModel::localPath(const QString& url) const {
  const QUrl u(url);
  return u.isLocalFile() ? u.toLocalFile() : url;
}

QString MediaLibraryModel::caption(const QString& url) const {
  return mediaCaption(localPath(url));
}

void MediaLibraryModel::setCaption(const QString& url, const QString& caption) {
  const QString path = localPath(url);
  runLoad(
      pool_, this,
      [path, caption] {
        setMediaCaption(caption, path);
        return true;
      },
      [](MediaLibraryModel& m, bool) {
        m.reloadGifs();
        m.reloadStickers();
      });
}

bool MediaLibraryModel::isSavedGif(const QString& url) const {
  return media::isBelowFolder(localPath(url), savedGIFFolder());
}

void MediaLibraryModel::saveGif(const QString& url) {
  const QString path = localPath(url);
  runLoad(
      pool_, this,
      [path] {
        saveGIF(path);
        return savedGIFs();
      },
      &MediaLibraryModel::setAllGifs);
}

void MediaLibraryModel::removeGif(const QString& url) {
  const QString path = localPath(url);
  runLoad(
      pool_, this,
      [path] {
        removeGIF(path);
        return savedGIFs();
      },
      &MediaLibraryModel::setAllGifs);
}

void MediaLibraryModel::copyFile(const QString& url) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(localPath(url))});
  clipboard->setMimeData(mime);
}

}  // namespace kandro::library
