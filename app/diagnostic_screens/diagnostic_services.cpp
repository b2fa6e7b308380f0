#include "app/diagnostic_screens/diagnostic_services.h"

#include "app/client/qml_services.h"

namespace kandro::diagnostics {

DiagnosticServices* DiagnosticServices::create(QQmlEngine* engine, QJSEngine*) {
  return app::servicesOf<DiagnosticServices>(engine);
}

}  // namespace kandro::diagnostics
