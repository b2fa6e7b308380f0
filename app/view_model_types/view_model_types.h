// The QML type descriptions of the classes that screens' models take as
// typed properties and that belong to no QML module of their own: the chat
// view model with its composer and media sending parts and its activity
// list, the app state and its group typing source, the profile store, the
// diagnostics' recorder, player and camera, and the services the screens'
// `...Services` singletons hand their models: the activity log, the language
// observer, the bus, the clip cache and the power saver. QML never creates them
// (they are anonymous here). The modules whose models take one name this
// module among their dependencies, so that the QML tools know the
// properties of what those models hand to QML; the engine itself reads the
// objects' own meta-objects and needs no registration.
// A QML file that only passes such an object on holds it in a `var`
// property: the class has no QML name, and a `QtObject` property would give
// the tools a plain QObject where the model's property wants the class.
#pragma once

#include <QtQml/qqml.h>
#include <QObject>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/diagnostic_screens/diagnostic_audio_player.h"
#include "app/diagnostic_screens/diagnostic_audio_recorder.h"
#include "app/diagnostic_screens/diagnostic_camera_preview.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/clip_frame_cache.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_language.h"
#include "app/state/app_view_model.h"
#include "app/state/group_typing_source.h"

namespace kandro::view_model_types {

struct ChatViewModelType {
  Q_GADGET
  QML_FOREIGN(kandro::chat::ChatViewModel)
  QML_ANONYMOUS
};

struct ChatComposerType {
  Q_GADGET
  QML_FOREIGN(kandro::chat::ChatComposer)
  QML_ANONYMOUS
};

struct ChatFilesType {
  Q_GADGET
  QML_FOREIGN(kandro::chat::ChatFiles)
  QML_ANONYMOUS
};

struct LogPanelType {
  Q_GADGET
  QML_FOREIGN(kandro::chat::LogPanel)
  QML_ANONYMOUS
};

struct AppViewModelType {
  Q_GADGET
  QML_FOREIGN(kandro::state::AppViewModel)
  QML_ANONYMOUS
};

struct GroupTypingSourceType {
  Q_GADGET
  QML_FOREIGN(kandro::state::GroupTypingSource)
  QML_ANONYMOUS
};

struct ProfileStoreType {
  Q_GADGET
  QML_FOREIGN(kandro::profile::ProfileStore)
  QML_ANONYMOUS
};

struct DiagnosticAudioRecorderType {
  Q_GADGET
  QML_FOREIGN(kandro::diagnostics::DiagnosticAudioRecorder)
  QML_ANONYMOUS
};

struct DiagnosticAudioPlayerType {
  Q_GADGET
  QML_FOREIGN(kandro::diagnostics::DiagnosticAudioPlayer)
  QML_ANONYMOUS
};

struct DiagnosticCameraPreviewType {
  Q_GADGET
  QML_FOREIGN(kandro::diagnostics::DiagnosticCameraPreview)
  QML_ANONYMOUS
};

struct ActivityLogType {
  Q_GADGET
  QML_FOREIGN(kandro::chat::ActivityLog)
  QML_ANONYMOUS
};

struct AppLanguageObserverType {
  Q_GADGET
  QML_FOREIGN(kandro::app::AppLanguageObserver)
  QML_ANONYMOUS
};

struct AppNotificationsType {
  Q_GADGET
  QML_FOREIGN(kandro::app::AppNotifications)
  QML_ANONYMOUS
};

struct ClipFrameCacheType {
  Q_GADGET
  QML_FOREIGN(kandro::media::ClipFrameCache)
  QML_ANONYMOUS
};

struct PowerSaverType {
  Q_GADGET
  QML_FOREIGN(kandro::media::PowerSaver)
  QML_ANONYMOUS
};

}  // namespace kandro::view_model_types
