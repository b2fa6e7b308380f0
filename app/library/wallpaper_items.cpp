#include "app/library/wallpaper_items.h"

#include <set>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "app/library/chat_wallpaper.h"
#include "app/platform/app_paths.h"

namespace kandro::library {
namespace {

std::set<ChatWallpaperChoice*>& choices() {
  static std::set<ChatWallpaperChoice*> all;
  return all;
}

}  // namespace

WallpaperBackground::WallpaperBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &WallpaperBackground::changed, this, [this] { update(); });
}

void WallpaperBackground::setWallpaperId(const QString& id) {
  if (id == wallpaperId_) return;
  wallpaperId_ = id;
  emit changed();
}

void WallpaperBackground::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

void WallpaperBackground::paint(QPainter* painter) {
  const ChatWallpaper& w = ChatWallpaper::named(wallpaperId_);
  const QRectF area(0, 0, width(), height());
  int dots = 0;
  if (QLatin1String(w.id) == QLatin1String("none")) {
    painter->fillRect(area, QGuiApplication::palette().color(QPalette::Window));
  } else {
    const WallpaperColors& pair = dark_ ? w.dark : w.light;
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, wallpaperColor(pair.top));
    gradient.setColorAt(1, wallpaperColor(pair.bottom));
    painter->fillRect(area, gradient);
    if (w.dots) {
      QColor color = dark_ ? QColor(Qt::white) : wallpaperColor(0x0B2547);
      color.setAlphaF(kDotOpacity);
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(color);
      for (const QPointF& c : wallpaperDots(width(), height())) {
        painter->drawEllipse(c, kDotRadius, kDotRadius);
        ++dots;
      }
    }
    if (w.tile) {
      const QPixmap tile(
          QStringLiteral(":/kandro/library/tiles/%1.svg").arg(QLatin1String(w.tile)));
      if (!tile.isNull()) painter->drawTiledPixmap(area, tile);
    }
  }
  dotCount_ = dots;
  emit painted();
}

ChatWallpaperChoice::ChatWallpaperChoice(QObject* parent) : QObject(parent) {
  choices().insert(this);
}

ChatWallpaperChoice::~ChatWallpaperChoice() { choices().erase(this); }

void ChatWallpaperChoice::setChat(const QString& chat) {
  if (chat == chat_) return;
  chat_ = chat;
  emit chatChanged();
}

QString ChatWallpaperChoice::resolved() const {
  auto settings = app::openUserSettings();
  return ChatWallpaper::resolved(*settings, chat_);
}

QVariantList ChatWallpaperChoice::catalogue() const {
  QVariantList list;
  for (const ChatWallpaper& w : ChatWallpaper::all())
    list.append(
        QVariantMap{{QStringLiteral("id"), QString::fromLatin1(w.id)},
                    {QStringLiteral("name"), QString::fromLatin1(w.name)},
                    {QStringLiteral("tile"), w.tile ? QString::fromLatin1(w.tile) : QString()}});
  return list;
}

void ChatWallpaperChoice::load() {
  if (loaded_) return;
  loaded_ = true;
  reload();
}

void ChatWallpaperChoice::reload() {
  auto settings = app::openUserSettings();
  chosen_ = chat_.isEmpty() ? ChatWallpaper::defaultId(*settings)
                            : ChatWallpaper::chosen(*settings, chat_).value_or(QString());
  emit chosenChanged();
}

void ChatWallpaperChoice::select(const QString& id) {
  auto settings = app::openUserSettings();
  chosen_ = id;
  if (chat_.isEmpty()) {
    ChatWallpaper::setDefaultId(*settings, id);
    settings->sync();
    emit chosenChanged();
    for (ChatWallpaperChoice* c : std::set(choices())) emit c->defaultChanged();
    return;
  }
  ChatWallpaper::setChosen(*settings, id, chat_);
  emit chosenChanged();
}

void ChatWallpaperChoice::useDefault() {
  auto settings = app::openUserSettings();
  chosen_.clear();
  ChatWallpaper::setChosen(*settings, std::nullopt, chat_);
  emit chosenChanged();
}

QColor ChatWallpaperChoice::tint(const QString& id, bool dark) const {
  return ChatWallpaper::tint(&ChatWallpaper::named(id), dark);
}

}  // namespace kandro::library
