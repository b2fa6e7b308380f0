// The wallpaper on screen: `WallpaperBackground` draws one wallpaper (the
// window colour for "none", else the gradient of the appearance with its dot
// grid or tile), and `ChatWallpaperChoice` reads and writes the stored
// choices for the picker and the chat screen.
//
// Every `ChatWallpaperChoice` hears `defaultChanged` when any of them writes
// the app-wide default, so an open chat without its own choice follows it.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>

namespace kandro::library {

class WallpaperBackground : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString wallpaperId READ wallpaperId WRITE setWallpaperId NOTIFY changed)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(int dotCount READ dotCount NOTIFY painted)

 public:
  explicit WallpaperBackground(QQuickItem* parent = nullptr);

  QString wallpaperId() const { return wallpaperId_; }
  void setWallpaperId(const QString& id);
  bool dark() const { return dark_; }
  void setDark(bool dark);
  int dotCount() const { return dotCount_; }

  void paint(QPainter* painter) override;

 signals:
  void changed();
  void painted();

 private:
  QString wallpaperId_ = QStringLiteral("none");
  bool dark_ = false;
  int dotCount_ = 0;
};

class ChatWallpaperChoice : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The chat key (the chat's UUID in upper case); empty for the app default.
  Q_PROPERTY(QString chat READ chat WRITE setChat NOTIFY chatChanged)
  // The chat's own choice, or the default's; empty when a chat has none.
  Q_PROPERTY(QString chosen READ chosen NOTIFY chosenChanged)
  // The id a chat shows: its own choice, else the default, else "none".
  Q_PROPERTY(QString resolved READ resolved NOTIFY chosenChanged)
  // [{id, name, tile}] in catalogue order.
  Q_PROPERTY(QVariantList catalogue READ catalogue CONSTANT)

 public:
  explicit ChatWallpaperChoice(QObject* parent = nullptr);
  ~ChatWallpaperChoice() override;

  QString chat() const { return chat_; }
  void setChat(const QString& chat);
  QString chosen() const { return chosen_; }
  QString resolved() const;
  QVariantList catalogue() const;

  // Reads the stored choice once (later calls do nothing).
  Q_INVOKABLE void load();
  // Stores `id` for the chat, or as the app default.
  Q_INVOKABLE void select(const QString& id);
  // Removes the chat's own choice.
  Q_INVOKABLE void useDefault();
  // Colour of the user's own bubbles over `id`.
  Q_INVOKABLE QColor tint(const QString& id, bool dark) const;
  // Reads the stored choice again (the chat screen on the default's change).
  Q_INVOKABLE void reload();

 signals:
  void chatChanged();
  void chosenChanged();
  // The app-wide default was written (by any choice object).
  void defaultChanged();

 private:
  QString chat_;
  QString chosen_;
  bool loaded_ = false;
};

}  // namespace kandro::library
