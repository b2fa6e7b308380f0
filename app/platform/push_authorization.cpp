#include "app/platform/push_authorization.h"

#include <QPointer>

#include <cstdio>

namespace kandro::app {

void pushLog(const QString& text) {
  std::fprintf(stdout, "[Push] %s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

std::function<void(bool)> pushAuthorizationSink(QObject* context,
                                                std::function<void()> registerForPush) {
  QPointer<QObject> guard(context);
  return [guard, registerForPush = std::move(registerForPush)](bool granted) {
    if (!guard) {
      return;
    }
    pushLog(QStringLiteral("authorization granted=") +
            (granted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!granted) {
      return;
    }
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, registerForPush] {
          if (guard && registerForPush) {
            registerForPush();
          }
        },
        Qt::QueuedConnection);
  };
}

}  // namespace kandro::app
