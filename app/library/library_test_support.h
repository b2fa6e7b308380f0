// The library's services of a test's engine: none of their parts, as a
// screen test's views go (every GIF plays as it is, no sheet is built, power
// is never saved). Owned by the engine they are given to.
#pragma once

#include <memory>

#include <QObject>

#include "app/client/qml_services.h"
#include "app/library/library_services.h"

namespace kandro::library {

inline void giveLibraryStandIns(QObject& engine) {
  app::giveServices(engine, std::make_unique<LibraryServices>(LibraryServices::Parts{}));
}

}  // namespace kandro::library
