// `AppModels`: the holder of the app's one chat view model, app state and
// call view model, created once and wired to each other before any screen
// exists.
//
// Creation order: the chat view model, the app state (given the chat view
// model), the call view model (no client yet); then the wiring: the call
// view model's and the app state's log lines go to the activity log while
// the chat view model exists, the app state gets the call view model, and
// the chat view model's `callIsOngoing` asks the call view model (true for
// outgoing, connecting and active calls; false once the call view model is
// gone). Every cross-reference from one view model to another is weak.
//
// The app's start builds the run's one and gives it to its QML engine
// (app::lendSingleton), whose `AppModels` singleton it is.
//
// Thread safety: main thread only, like the view models and their wiring.
#pragma once

#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/account/chat_surface.h"
#include "app/notes/note_services.h"
#include "app/root/root_surfaces.h"

class QJSEngine;
class QQmlEngine;

Q_MOC_INCLUDE("app/chat/chat_view_model.h")
Q_MOC_INCLUDE("app/state/app_view_model.h")

namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::state {
class AppViewModel;
}

namespace kandro::root {

struct AppModelFactories {
  std::function<std::unique_ptr<account::ChatSurface>()> makeChat;
  std::function<std::unique_ptr<AppSurface>(account::ChatSurface& chat)> makeApp;
  std::function<std::unique_ptr<calls::CallSurface>()> makeCall;
  // The activity log's writer (time prefix added by it).
  std::function<void(const QString&)> logActivity;
  // The real chat view model and app state behind the surfaces made above,
  // for the screens that work on them directly; null (or unset) when the
  // surfaces are doubles.
  std::function<chat::ChatViewModel*(account::ChatSurface& chat)> chatViewModelOf;
  std::function<state::AppViewModel*(AppSurface& app)> appViewModelOf;
  // The voice player and play-next chain; none when unset. `callIsIdle`
  // asks the call view model.
  std::function<std::unique_ptr<notes::NoteServices>(std::function<bool()> callIsIdle)> makeNotes;
};

class AppModels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(kandro::account::ChatSurface* chat READ chat CONSTANT)
  Q_PROPERTY(kandro::root::AppSurface* app READ app CONSTANT)
  Q_PROPERTY(kandro::calls::CallSurface* call READ call CONSTANT)
  // The real chat view model and app state, for the screens that work on
  // them directly; null when the surfaces are doubles.
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel CONSTANT)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel CONSTANT)
  // The shared voice player and play-next chain; null without a factory.
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes CONSTANT)

 public:
  // Runs the creation and wiring above.
  explicit AppModels(const AppModelFactories& factories, QObject* parent = nullptr);
  ~AppModels() override;

  // QML's access to the models `engine` was given; they stay owned by C++.
  static AppModels* create(QQmlEngine* engine, QJSEngine*);

  account::ChatSurface* chat() const { return chat_.get(); }
  AppSurface* app() const { return app_.get(); }
  calls::CallSurface* call() const { return call_.get(); }
  chat::ChatViewModel* chatViewModel() const { return chatViewModel_; }
  state::AppViewModel* appViewModel() const { return appViewModel_; }
  notes::NoteServices* notes() const { return notes_.get(); }

 private:
  std::unique_ptr<account::ChatSurface> chat_;
  std::unique_ptr<AppSurface> app_;
  std::unique_ptr<calls::CallSurface> call_;
  std::unique_ptr<notes::NoteServices> notes_;
  // Owned by the surfaces above.
  chat::ChatViewModel* chatViewModel_ = nullptr;
  state::AppViewModel* appViewModel_ = nullptr;
};

// Whether a call in `state` counts as running for the chat view model.
bool callCountsAsOngoing(calls::CallSurface::State state);

}  // namespace kandro::root
