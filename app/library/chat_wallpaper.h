// The built-in chat wallpapers, the colour of the user's own bubbles over
// them, and the stored choices: one app-wide default under "chatWallpaper"
// and a per-chat map under "chatWallpaperByChat" (chat key, the chat's UUID
// in upper case, to wallpaper id), both on this device only.
//
// A stored value of another shape reads as empty; the next per-chat write
// replaces it with a fresh map.
//
// Thread safety: the catalogue is constant; the choices are read and written
// on the main thread (an unlocked read-modify-write of the whole map).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QSettings>
#include <QString>

namespace kandro::library {

struct WallpaperColors {
  uint32_t top = 0;
  uint32_t bottom = 0;
};

struct ChatWallpaper {
  const char* id = "none";
  const char* name = "None";
  WallpaperColors light;
  WallpaperColors dark;
  bool dots = false;
  const char* tile = nullptr;  // image name, or none
  uint32_t ownLight = 0xD9EBFF;

  // Records are one wallpaper when their ids are equal.
  bool operator==(const ChatWallpaper& o) const;

  static const std::array<ChatWallpaper, 18>& all();
  // The record of exactly `id` (case-sensitive), else the "none" record.
  static const ChatWallpaper& named(const QString& id);
  // Fill of the user's own bubbles: blue at 15 % without a wallpaper (or
  // "none"), else #0B2A47 in the dark appearance and `ownLight` in the light.
  static QColor tint(const ChatWallpaper* wallpaper, bool dark);

  // The chat's own choice, or none.
  static std::optional<QString> chosen(QSettings& settings, const QString& chatKey);
  // Stores `id` for the chat, or removes the chat's entry when there is none;
  // the whole map is written back, also when it becomes empty.
  static void setChosen(QSettings& settings, const std::optional<QString>& id,
                        const QString& chatKey);
  // The app-wide default ("none" when unset).
  static QString defaultId(QSettings& settings);
  static void setDefaultId(QSettings& settings, const QString& id);
  // The chat's own choice, else the default, else "none".
  static QString resolved(QSettings& settings, const QString& chatKey);
};

// 0xRRGGBB as an opaque sRGB colour.
QColor wallpaperColor(uint32_t rgb);

// Centres of the dot grid over an area of w × h points: pitch 22 from
// (11, 11), odd rows shifted by 11.
inline constexpr double kDotPitch = 22;
inline constexpr double kDotRadius = 1.3;
inline constexpr double kDotOpacity = 0.07;
std::vector<QPointF> wallpaperDots(double w, double h);

}  // namespace kandro::library
