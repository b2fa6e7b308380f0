// `RootViewModel`: the state of the main window's root view and what it
// does with it: the selected tab and chat, the start-up and activation
// procedures, and the routing of the app's notifications. The badge counts,
// the account sheets, the media viewer, the call overlay and the group link
// to open are parts of their own, published as constant properties.
//
// The three view models come from `AppModels` (or a test). Everything the
// root view reaches outside them goes through `RootHooks`, whose defaults use
// the app's real services; tests replace them.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/diagnostics/stall_meter.h"
#include "app/root/badge_counts.h"
#include "app/root/call_overlay.h"
#include "app/root/group_link_inbox.h"
#include "app/root/media_viewer_state.h"
#include "app/root/root_services.h"
#include "app/root/root_sheets.h"
#include "app/root/root_surfaces.h"

namespace kandro::app {
class AppLanguageObserver;
class AppNotifications;
}  // namespace kandro::app

namespace kandro::media {
class SystemMediaAutoDownload;
}

namespace kandro::root {

class OpenedGroupLink;

struct RootHooks {
  // The dock badge's writer.
  std::function<void(int)> setBadgeCount;
  // The number of unseen missed calls in the call history; none: the call
  // model's count.
  std::function<int()> unseenMissedCallCount;
  // The peer id of a clicked push notification, taken (cleared) at once.
  std::function<std::optional<QString>()> takeTappedChat;
  // The chat id for a peer, creating the chat when missing; "" when there is
  // no store to ask.
  std::function<QString(const QString& peerId)> ensureChatForPeer;
  // The first-launch permission prompts (once per installation); the
  // notification answer goes to `onNotificationAuthorization`.
  std::function<void(std::function<void(bool granted)> onNotificationAuthorization)>
      askPermissionsOnce;
  // Runs `step` on the main thread 0.5 s later.
  std::function<void(std::function<void()> step)> scheduleDeferredAutoConnect;
  // Starts the network watch of the media auto-download rules, which tell
  // `networkAvailable` whenever the network is usable (once is enough). A
  // root given services watches with the rules among them.
  std::function<void()> watchNetwork;
  // The media auto-download rules whose `networkAvailable` the root hands to
  // the client; they must outlive the root. A root given services hears the
  // ones among them.
  media::SystemMediaAutoDownload* autoDownload = nullptr;
  // Hands the resolved app language to the SDK.
  std::function<void(const QString&)> setSdkLanguage;
  // The main-thread stall meter: started with the tab and the place it
  // reports each time the window becomes active, stopped when the app goes
  // to the background; `setStallTab` follows the selected tab.
  std::function<void(const QString& tab, std::function<diagnostics::StallPlace()> place)>
      startStallMeter;
  std::function<void()> stopStallMeter;
  std::function<void(const QString& tab)> setStallTab;
  // The holder of the group links the app is opened with, which must outlive
  // the root; none: no link reaches the chats tab. A root given services
  // takes the one among them.
  OpenedGroupLink* groupLinks = nullptr;
  // The app language's changes, which the root hands to the SDK; it must
  // outlive the root. A root given services follows the one among them.
  app::AppLanguageObserver* language = nullptr;
  // The app's notifications the root routes (chats to show, tokens, sheets,
  // the media viewer); it must outlive the root. None: nothing reaches it
  // that way. A root the QML engine makes follows the one that engine was
  // given.
  app::AppNotifications* notices = nullptr;

  // The app's own services.
  // Without a stall meter: the stall hooks are unset.
  static RootHooks defaults();
  // Sets the stall hooks to measure with `meter`, which must outlive them.
  void measureStallsWith(diagnostics::StallMeter& meter);
};

class RootViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::account::ChatSurface* chatVM READ chatVM WRITE setChatVM NOTIFY modelsChanged)
  Q_PROPERTY(kandro::root::AppSurface* appVM READ appVM WRITE setAppVM NOTIFY modelsChanged)
  Q_PROPERTY(kandro::calls::CallSurface* callVM READ callVM WRITE setCallVM NOTIFY modelsChanged)
  // What the root takes from the app (`RootServices`); set by the root view,
  // once.
  Q_PROPERTY(kandro::root::RootServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(Tab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
  Q_PROPERTY(QString selectedTabName READ selectedTabName NOTIFY selectedTabChanged)
  Q_PROPERTY(QString selectedChatId READ selectedChatId WRITE setSelectedChatId NOTIFY
                 selectedChatIdChanged)
  Q_PROPERTY(bool hasOpenChat READ hasOpenChat NOTIFY openChatChanged)
  Q_PROPERTY(QString openChatTitle READ openChatTitle NOTIFY openChatChanged)
  Q_PROPERTY(bool deferredAutoConnectPending READ deferredAutoConnectPending NOTIFY
                 deferredAutoConnectPendingChanged)
  Q_PROPERTY(kandro::root::RootSheets* sheets READ sheets CONSTANT)
  Q_PROPERTY(kandro::root::MediaViewerState* mediaViewer READ mediaViewer CONSTANT)
  Q_PROPERTY(kandro::root::BadgeCounts* counts READ counts CONSTANT)
  Q_PROPERTY(kandro::root::CallOverlay* callOverlay READ callOverlay CONSTANT)
  // A group invitation link the app was opened with, for the chats column's
  // join sheet.
  Q_PROPERTY(kandro::root::GroupLinkInbox* groupLink READ groupLink CONSTANT)

 public:
  enum class Tab { Contacts = 0, Chats = 1, Calls = 2, Settings = 3 };
  Q_ENUM(Tab)

  explicit RootViewModel(QObject* parent = nullptr);
  RootViewModel(RootHooks hooks, QObject* parent);

  account::ChatSurface* chatVM() const { return chatVM_; }
  AppSurface* appVM() const { return appVM_; }
  calls::CallSurface* callVM() const { return callVM_; }
  void setChatVM(account::ChatSurface* vm);
  void setAppVM(AppSurface* vm);
  void setCallVM(calls::CallSurface* vm);
  // Test seam: replaces the outside services.
  void setHooks(RootHooks hooks) { hooks_ = std::move(hooks); }
  // The root measures stalls with the services' meter, sets the badge and
  // takes the clicked notification's chat with their desktop notifications,
  // watches the network with their auto-download rules, finds the clicked
  // chat in their store and follows their group links and language; each
  // hook already set stays. Null before the root view sets them.
  RootServices* services() const { return services_; }
  void setServices(RootServices* services);
  // QQmlParserStatus: a root the QML engine makes follows the app's
  // notifications that engine was given (app/client/engine_services.h), if
  // any.
  void classBegin() override;
  void componentComplete() override {}

  Tab selectedTab() const { return selectedTab_; }
  void setSelectedTab(Tab tab);
  // "contacts", "chats", "calls" or "settings".
  QString selectedTabName() const;
  QString selectedChatId() const { return selectedChatId_; }
  // A chat id that no chat has is dropped at once.
  void setSelectedChatId(const QString& id);
  bool hasOpenChat() const;
  QString openChatTitle() const;
  bool deferredAutoConnectPending() const { return deferredPending_; }

  // The account sheets, the media viewer, the badge counts, the call
  // overlay and the group link to open: parts of the root view.
  RootSheets* sheets() const { return sheets_; }
  MediaViewerState* mediaViewer() const { return mediaViewer_; }
  BadgeCounts* counts() const { return counts_; }
  CallOverlay* callOverlay() const { return callOverlay_; }
  GroupLinkInbox* groupLink() const { return groupLink_; }

  // The start-up procedure, run once when the root view comes on screen.
  Q_INVOKABLE void startUp();
  Q_INVOKABLE void deferredAutoConnect();
  // The window became active (true) or went to the background (false).
  Q_INVOKABLE void handleActivation(bool active);
  // The application's state (Qt::ApplicationState): active starts the stall
  // meter, hidden or suspended stops it, inactive changes nothing.
  Q_INVOKABLE void handleApplicationState(int state);
  Q_INVOKABLE void openTappedChat();
  Q_INVOKABLE void startCallFromChat(const QString& peerId, const QString& roomId,
                                     const QString& kind);
  Q_INVOKABLE void signOutFromTermsGate();
  Q_INVOKABLE void applyLanguageChange();

 signals:
  void modelsChanged();
  void servicesChanged();
  void selectedTabChanged();
  void selectedChatIdChanged();
  void openChatChanged();
  void deferredAutoConnectPendingChanged();
  // The call window should open (or come to the front).
  void callWindowRequested();
  // The main window should come to the front: a clicked notification
  // opened its chat, or the app was opened with a group link.
  void windowRequested();
  // A call started to ring here: the main window, where it rings, should
  // show (also when the app was started hidden) without taking the focus.
  void callRinging();

 private:
  void connectedChanged();
  void chatsChanged();
  void callStateChanged(calls::CallSurface::State from, calls::CallSurface::State to);
  void setDeferredPending(bool v);
  // Hands the language's changes to the SDK from the observer of the hooks.
  void followLanguage();
  // Connects to the notifications of `hooks_.notices`, if any; once.
  void followNotifications();
  void followNetwork();

  RootHooks hooks_;
  RootServices* services_ = nullptr;
  QPointer<account::ChatSurface> chatVM_;
  QPointer<AppSurface> appVM_;
  QPointer<calls::CallSurface> callVM_;
  Tab selectedTab_ = Tab::Settings;
  QString selectedChatId_;
  bool deferredPending_ = false;
  // Children of this object, made by the constructor.
  RootSheets* sheets_;
  MediaViewerState* mediaViewer_;
  CallOverlay* callOverlay_;
  BadgeCounts* counts_ = nullptr;
  GroupLinkInbox* groupLink_ = nullptr;
};

}  // namespace kandro::root
