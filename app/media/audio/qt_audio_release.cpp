#include "app/media/audio/qt_audio_release.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>

namespace kandro::media {
namespace {

// The objects handed over and not yet destroyed.
std::vector<QObject*>& pending() {
  static std::vector<QObject*> objects;
  return objects;
}

// Destroys `object` when it is still pending; false when it was not.
bool destroyPending(QObject* object) {
  std::vector<QObject*>& objects = pending();
  const auto it = std::find(objects.begin(), objects.end(), object);
  if (it == objects.end()) return false;
  objects.erase(it);
  delete object;
  return true;
}

// Run as the application object goes: the event loop will not come back.
void destroyAllPending() {
  while (!pending().empty()) destroyPending(pending().front());
}

}  // namespace

void releaseFromEventLoop(QObject* object) {
  if (object == nullptr) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    delete object;
    return;
  }
  static const bool registered = [] {
    qAddPostRoutine(destroyAllPending);
    return true;
  }();
  (void)registered;
  pending().push_back(object);
  QMetaObject::invokeMethod(
      app, [object] { destroyPending(object); }, Qt::QueuedConnection);
}

}  // namespace kandro::media
