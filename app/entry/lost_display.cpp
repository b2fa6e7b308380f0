#include "app/entry/lost_display.h"

#include <cstdio>
#include <cstdlib>

#include <QtGlobal>

namespace kandro::entry {
namespace {

QtMessageHandler passOn = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (passOn != nullptr) passOn(type, context, text);
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"))) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

}  // namespace

void endAtOnceWhenTheDisplayIsLost() {
  if (passOn != nullptr) return;
  passOn = qInstallMessageHandler(onMessage);
}

}  // namespace kandro::entry
