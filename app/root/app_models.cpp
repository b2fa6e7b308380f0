#include "app/root/app_models.h"

#include <QQmlEngine>

#include "app/client/qml_services.h"

namespace kandro::root {

bool callCountsAsOngoing(calls::CallSurface::State state) {
  using S = calls::CallSurface::State;
  return state == S::Outgoing || state == S::Connecting || state == S::Active;
}

AppModels::AppModels(const AppModelFactories& factories, QObject* parent) : QObject(parent) {
  auto chat = factories.makeChat();
  auto app = factories.makeApp(*chat);
  auto call = factories.makeCall();

  const QPointer<account::ChatSurface> weakChat(chat.get());
  const auto logActivity = factories.logActivity;
  const auto forwardLog = [weakChat, logActivity](const QString& line) {
    if (weakChat && logActivity) {
      logActivity(line);
    }
  };
  call->logHandler = forwardLog;
  app->logHandler = forwardLog;
  app->callVM = call.get();
  const QPointer<calls::CallSurface> weakCall(call.get());
  chat->callIsOngoing = [weakCall] { return weakCall && callCountsAsOngoing(weakCall->state()); };

  if (factories.chatViewModelOf) {
    chatViewModel_ = factories.chatViewModelOf(*chat);
  }
  if (factories.appViewModelOf) {
    appViewModel_ = factories.appViewModelOf(*app);
  }

  if (factories.makeNotes) {
    notes_ = factories.makeNotes(
        [weakCall] { return !weakCall || weakCall->state() == calls::CallSurface::State::Idle; });
  }

  chat_ = std::move(chat);
  app_ = std::move(app);
  call_ = std::move(call);
}

AppModels::~AppModels() {
  // The app state goes before the chat view model it was made with.
  appViewModel_ = nullptr;
  chatViewModel_ = nullptr;
  notes_.reset();
  app_.reset();
  call_.reset();
  chat_.reset();
}

AppModels* AppModels::create(QQmlEngine* engine, QJSEngine*) {
  return app::lentTo<AppModels>(engine);
}

}  // namespace kandro::root
