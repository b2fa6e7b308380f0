// The media rules for the views, and the two app-wide requests a media
// bubble makes: open the viewer, and the played notice. Known to QML as the
// singleton `MediaRules`. Its "image://media/" sources need the provider
// that the host installs on its engine (`installMediaImageProvider`); the one
// QML makes follows the power saver and posts on the bus of the engine's
// `MediaViewServices` (made in C++ without them: never saves power, posts
// nowhere).
// It has no default constructor: QML makes it through create().
//
// Thread safety: main thread only, like every QML object.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSizeF>
#include <QString>

class QJSEngine;
class QQmlEngine;

namespace kandro::app {
class AppNotifications;
}

namespace kandro::media {

class PowerSaver;

class MediaRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The system saves power: clips and GIFs in the bubbles stand still.
  Q_PROPERTY(bool lowPower READ lowPower NOTIFY lowPowerChanged)

 public:
  // Follows `saver` (null: never saves power) and posts on `notices` (null:
  // nowhere); both must outlive the rules.
  MediaRules(PowerSaver* saver, app::AppNotifications* notices, QObject* parent = nullptr);
  // With the power saver and the bus `engine` was given.
  static MediaRules* create(QQmlEngine* engine, QJSEngine*);

  bool lowPower() const;

  // Dimensions and durations of -1 stand for unknown; a progress below 0
  // for none.
  Q_INVOKABLE QSizeF bubbleSize(const QString& type, double width, double height) const;
  Q_INVOKABLE double fillAspectRatio(double width, double height) const;
  Q_INVOKABLE QString durationText(double ms) const;
  Q_INVOKABLE bool showsDurationBadge(const QString& type, double ms) const;
  Q_INVOKABLE QString control(const QString& type, double progress, bool expired, bool uploadFailed,
                              bool present) const;
  Q_INVOKABLE QString click(const QString& type, double progress, bool expired, bool uploadFailed,
                            bool spoiler, double reveal, bool present) const;
  Q_INVOKABLE double ringFraction(double progress) const;

  // The stored path when the file is there, else the same file in the
  // app's current media folder, else "".
  Q_INVOKABLE QString resolvedPath(const QString& localPath) const;
  // An `Image` source: "bubble", "viewer" or "poster" of a path, or the
  // embedded thumbnail ("thumb" of its base64url text); "" for an empty one.
  Q_INVOKABLE QString source(const QString& kind, const QString& pathOrBase64) const;

  // The viewer's zoom steps.
  Q_INVOKABLE double zoomedBy(double current, double factor) const;
  Q_INVOKABLE double doubleClickZoom(double current) const;

  // Posts `showMediaViewer` for the path; an empty path posts nothing.
  Q_INVOKABLE void openViewer(const QString& path, bool isVideo, bool loops) const;
  // Posts `mediaPlayed` for an incoming video, voice or video note.
  Q_INVOKABLE void postMediaPlayed(const QString& fileId, const QString& type,
                                   bool isOutgoing) const;

 signals:
  void lowPowerChanged();

 private:
  PowerSaver* saver_;
  app::AppNotifications* notices_;
};

}  // namespace kandro::media
