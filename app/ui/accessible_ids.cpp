#include "app/ui/accessible_ids.h"

#include <QtGlobal>

namespace kandro::ui {

AccessibleIds::AccessibleIds(QObject* parent)
    : AccessibleIds(qEnvironmentVariable("KANDRO_ACCESSIBLE_IDS") == QLatin1String("1"), parent) {}

AccessibleIds::AccessibleIds(bool shown, QObject* parent) : QObject(parent), shown_(shown) {}

QString AccessibleIds::of(const QString& id, const QString& otherwise) const {
  return shown_ ? id : otherwise;
}

}  // namespace kandro::ui
