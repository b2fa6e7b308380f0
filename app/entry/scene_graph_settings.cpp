#include "app/entry/scene_graph_settings.h"

#include <QByteArray>
#include <QtGlobal>

namespace kandro::entry {

namespace {

void setUnlessSet(const char* name, const QByteArray& value) {
  if (!qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
  }
}

}  // namespace

void applySceneGraphSettings() {
  setUnlessSet("QSG_ATLAS_WIDTH", QByteArrayLiteral("512"));
  setUnlessSet("QSG_ATLAS_HEIGHT", QByteArrayLiteral("512"));
}

}  // namespace kandro::entry
