#include "app/library/library_services.h"

#include "app/client/qml_services.h"

namespace kandro::library {

LibraryServices* LibraryServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<LibraryServices>(engine);
}

}  // namespace kandro::library
