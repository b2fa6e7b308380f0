// `MediaLibraryModel`: what the media picker panel and the GIF gallery show.
// The host gives the tabs it offers; the model derives the tab shown from the
// one last chosen ("mediaPickerTab", shared by every panel), keeps the one
// search text of all tabs, loads the saved GIFs and stickers on a worker
// (listing and hashing never run on the GUI thread), filters them by the
// search, and keeps the recently picked emoji ("recentEmoji", at most 24,
// most recent first).
//
// Lists are file URLs (texts) for the QML image types. A reload replaces its
// list as a whole when it finishes; overlapping reloads are not ordered.
//
// Thread safety: main thread only. Loads run on the model's own pool, which
// the destructor waits for; results come back through queued calls guarded
// by a QPointer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThreadPool>

namespace kandro::library {
inline constexpr int kRecentEmojiLimit = 24;

class MediaLibraryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The tabs the host offers, of "gif", "stickers", "emoji"; their order
  // decides the fall-back tab.
  Q_PROPERTY(QStringList tabs READ tabs WRITE setTabs NOTIFY tabsChanged)
  // The offered tabs in the tab bar's fixed order.
  Q_PROPERTY(QStringList tabBar READ tabBar NOTIFY tabsChanged)
  Q_PROPERTY(QString currentTab READ currentTab NOTIFY tabsChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  // Saved GIFs, then received ones, filtered by the search.
  Q_PROPERTY(QStringList gifs READ gifs NOTIFY gifsChanged)
  // Saved and received stickers newest first, filtered by the search.
  Q_PROPERTY(QStringList stickers READ stickers NOTIFY stickersChanged)
  // The sticker list before the search.
  Q_PROPERTY(int stickerCount READ stickerCount NOTIFY stickersChanged)
  // The catalogue's search result for the query (empty until it has loaded).
  Q_PROPERTY(QStringList emoji READ emoji NOTIFY emojiChanged)
  Q_PROPERTY(bool emojiLoaded READ emojiLoaded NOTIFY emojiChanged)
  Q_PROPERTY(QStringList recentEmoji READ recentEmoji NOTIFY recentEmojiChanged)
  // The font the emoji buttons draw in, so that no text font's plain glyphs
  // stand in for them; "" when none is installed.
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT)

 public:
  explicit MediaLibraryModel(QObject* parent = nullptr);
  ~MediaLibraryModel() override;

  QStringList tabs() const { return tabs_; }
  void setTabs(const QStringList& tabs);
  QStringList tabBar() const;
  QString currentTab() const;
  QString query() const { return query_; }
  void setQuery(const QString& query);
  QStringList gifs() const;
  QStringList stickers() const;
  int stickerCount() const { return static_cast<int>(allStickers_.size()); }
  QStringList emoji() const { return emoji_; }
  bool emojiLoaded() const { return emojiLoaded_; }
  QStringList recentEmoji() const { return recentEmoji_; }
  QString emojiFontFamily() const;

  // The tab bar's choice: stored for every later panel.
  Q_INVOKABLE void chooseTab(const QString& tab);
  // Loads both lists and reads the recent emoji, as when the panel appears.
  Q_INVOKABLE void load();
  Q_INVOKABLE void reloadGifs();
  // Prunes the identity cache to the four folders' files and reloads the
  // stickers.
  Q_INVOKABLE void reloadStickers();
  // Remembers the emoji and reads the recent list again.
  Q_INVOKABLE void pickEmoji(const QString& emoji);

  Q_INVOKABLE QString caption(const QString& url) const;
  // Stores the caption (trimmed; blank removes it), then reloads both lists.
  Q_INVOKABLE void setCaption(const QString& url, const QString& caption);
  Q_INVOKABLE bool isSavedGif(const QString& url) const;
  Q_INVOKABLE void saveGif(const QString& url);
  Q_INVOKABLE void removeGif(const QString& url);
  // The file on the clipboard, as a file URL.
  Q_INVOKABLE void copyFile(const QString& url) const;
  // The local path of a file URL.
  Q_INVOKABLE QString localPath(const QString& url) const;

  // The tab shown for a stored choice and the offered tabs: the stored tab
  // when offered ("emoji" for a text that is no tab), else the last offered
  // tab, else "emoji".
  static QString currentTabFor(const QString& stored, const QStringList& tabs);
  // Puts `emoji` first in "recentEmoji", once, keeping at most 24.
  static void rememberRecentEmoji(QSettings& settings, const QString& emoji);

 signals:
  void tabsChanged();
  void queryChanged();
  void gifsChanged();
  void stickersChanged();
  void emojiChanged();
  void recentEmojiChanged();

 private:
  void searchEmoji();
  void setAllGifs(QStringList list);
  void readRecentEmoji();

  QStringList tabs_;
  QString query_;
  QStringList allGifs_;
  QStringList allStickers_;
  QStringList emoji_;
  bool emojiLoaded_ = false;
  QStringList recentEmoji_;
  // Last: destroyed first, so no load outlives the model's members.
  QThreadPool pool_;
};

}  // namespace kandro::library
