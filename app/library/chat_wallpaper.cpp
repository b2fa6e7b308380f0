#include "app/library/chat_wallpaper.h"

#include <cstring>

#include <QVariantMap>

#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

constexpr std::array<ChatWallpaper, 18> kCatalogue = {{
    {"none", "None", {0x000000, 0x000000}, {0x000000, 0x000000}, false, nullptr, 0xD9EBFF},
    {"paper", "Paper", {0xFCF6F0, 0xF5ECE2}, {0x1C1A17, 0x12110F}, true, nullptr, 0xD9EBFF},
    {"ink", "Ink", {0xDCE6F5, 0xC9D7EE}, {0x0B2547, 0x06152B}, true, nullptr, 0xD9EBFF},
    {"mint", "Mint", {0xE3F4EC, 0xCDEBDD}, {0x0F2A21, 0x081A14}, false, nullptr, 0xD9EBFF},
    {"dusk", "Dusk", {0xF3E5F5, 0xE0E7FA}, {0x2A1B3D, 0x141B33}, false, nullptr, 0xD9EBFF},
    {"sand", "Sand", {0xFBF1DF, 0xF4E2C2}, {0x2B2416, 0x17130B}, true, nullptr, 0xD9EBFF},
    {"sky", "Sky", {0xE2F1FD, 0xCFE6FB}, {0x0E2236, 0x07131F}, false, nullptr, 0xC4DDFA},
    {"graphite", "Graphite", {0xECECEF, 0xDADADF}, {0x1C1C1E, 0x0E0E10}, true, nullptr, 0xD9EBFF},
    {"kandro", "Kandro", {0xFCF6F0, 0xF5ECE2}, {0x0B2547, 0x06152B}, false, "wp_kandro", 0xD9EBFF},
    {"paisley",
     "Paisley",
     {0xF2E6D3, 0xE8D7BC},
     {0x2A1F1A, 0x17110E},
     false,
     "wp_paisley",
     0xD9EBFF},
    {"lattice",
     "Lattice",
     {0xE2F1FD, 0xCFE6FB},
     {0x0E2236, 0x07131F},
     false,
     "wp_lattice",
     0xC4DDFA},
    {"waves", "Waves", {0xE3F4EC, 0xCDEBDD}, {0x0F2A21, 0x081A14}, false, "wp_waves", 0xD9EBFF},
    {"honeycomb",
     "Honeycomb",
     {0xFBF1DF, 0xF4E2C2},
     {0x2B2416, 0x17130B},
     false,
     "wp_honeycomb",
     0xD9EBFF},
    {"stars", "Stars", {0xF3E5F5, 0xE0E7FA}, {0x141B33, 0x0A0F1F}, false, "wp_stars", 0xD9EBFF},
    {"constellations",
     "Constellations",
     {0xE8ECF7, 0xD6DDF0},
     {0x0B1026, 0x05070F},
     false,
     "wp_constellations",
     0xC4DDFA},
    {"orbits", "Orbits", {0xEEE8F7, 0xDED3F0}, {0x1A1033, 0x0A0618}, false, "wp_orbits", 0xD9EBFF},
    {"sputnik",
     "Sputnik",
     {0xE4EEF5, 0xD2E1EC},
     {0x0E1A2B, 0x060C16},
     false,
     "wp_sputnik",
     0xC4DDFA},
    {"bees", "Bees", {0xFBF3DC, 0xF3E3B8}, {0x1E1A10, 0x100D07}, false, "wp_bees", 0xD9EBFF},
}};

// The per-chat map, or none when the stored value is not a map of texts.
std::optional<QVariantMap> byChat(QSettings& settings) {
  const QVariant value = settings.value(app::stored::kChatWallpaperByChat.name());
  if (!value.isValid() || value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QVariantMap map = value.toMap();
  for (const QVariant& v : map)
    if (v.typeId() != QMetaType::QString) return std::nullopt;
  return map;
}

}  // namespace

bool ChatWallpaper::operator==(const ChatWallpaper& o) const { return std::strcmp(id, o.id) == 0; }

const std::array<ChatWallpaper, 18>& ChatWallpaper::all() { return kCatalogue; }

const ChatWallpaper& ChatWallpaper::named(const QString& id) {
  for (const ChatWallpaper& w : kCatalogue)
    if (id == QLatin1String(w.id)) return w;
  static const ChatWallpaper none{};
  return none;
}

QColor wallpaperColor(uint32_t rgb) {
  return QColor::fromRgbF(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                          (rgb & 0xff) / 255.0f);
}

QColor ChatWallpaper::tint(const ChatWallpaper* wallpaper, bool dark) {
  if (!wallpaper || std::strcmp(wallpaper->id, "none") == 0) {
    QColor blue(0x00, 0x7A, 0xFF);  // the system blue
    blue.setAlphaF(0.15f);
    return blue;
  }
  return wallpaperColor(dark ? 0x0B2A47 : wallpaper->ownLight);
}

std::optional<QString> ChatWallpaper::chosen(QSettings& settings, const QString& chatKey) {
  const auto map = byChat(settings);
  if (!map) return std::nullopt;
  const auto it = map->find(chatKey);
  if (it == map->end()) return std::nullopt;
  return it->toString();
}

void ChatWallpaper::setChosen(QSettings& settings, const std::optional<QString>& id,
                              const QString& chatKey) {
  QVariantMap map = byChat(settings).value_or(QVariantMap{});
  if (id)
    map.insert(chatKey, *id);
  else
    map.remove(chatKey);
  app::stored::write(settings, app::stored::kChatWallpaperByChat, map);
}

QString ChatWallpaper::defaultId(QSettings& settings) {
  const QVariant value = settings.value(app::stored::kChatWallpaper.name());
  return value.typeId() == QMetaType::QString ? value.toString()
                                              : app::stored::kChatWallpaper.fallbackValue();
}

void ChatWallpaper::setDefaultId(QSettings& settings, const QString& id) {
  app::stored::write(settings, app::stored::kChatWallpaper, id);
}

QString ChatWallpaper::resolved(QSettings& settings, const QString& chatKey) {
  if (auto own = chosen(settings, chatKey)) return *own;
  return defaultId(settings);
}

std::vector<QPointF> wallpaperDots(double w, double h) {
  std::vector<QPointF> dots;
  int row = 0;
  for (double y = kDotPitch / 2; y < h; y += kDotPitch, ++row)
    for (double x = row % 2 == 0 ? kDotPitch / 2 : kDotPitch; x < w; x += kDotPitch)
      dots.emplace_back(x, y);
  return dots;
}

}  // namespace kandro::library
