#include "app/root/root_services.h"

#include "app/client/qml_services.h"

namespace kandro::root {

RootServices* RootServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<RootServices>(engine);
}

}  // namespace kandro::root
