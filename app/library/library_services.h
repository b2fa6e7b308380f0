// `LibraryServices`: what the library's views take from the app, as
// `LibraryServices` in QML: the frame sheets of small animated pictures, the
// slots they play in and the power saver whose mode shows them still. One is
// made for each engine by whoever builds it (app::giveServices,
// app/client/qml_services.h); every `AnimatedImageView` takes it as a
// required property.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kandro::media {
class PowerSaver;
}

namespace kandro::library {

class AvatarSheetStore;
class PlaySlots;

class LibraryServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // The views go without each one that is null (a screen test's): without
  // the sheets or the slots every GIF plays as it is, without the saver the
  // views never save power.
  struct Parts {
    AvatarSheetStore* sheets = nullptr;
    PlaySlots* playSlots = nullptr;
    media::PowerSaver* powerSaver = nullptr;
  };

  // The parts must outlive the engine these are given to.
  explicit LibraryServices(Parts parts) : parts_(parts) {}

  // The ones `engine` was given.
  static LibraryServices* create(QQmlEngine* engine, QJSEngine*);

  AvatarSheetStore* sheets() const { return parts_.sheets; }
  PlaySlots* playSlots() const { return parts_.playSlots; }
  media::PowerSaver* powerSaver() const { return parts_.powerSaver; }

 private:
  Parts parts_;
};

}  // namespace kandro::library
