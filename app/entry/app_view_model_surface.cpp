#include "app/entry/app_view_model_surface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include "app/client/app_notifications.h"

namespace kandro::entry {

AppViewModelSurface::AppViewModelSurface(chat::ChatViewModel& chat, state::AppStateOptions options,
                                         const app::E2EEMessageMarks* heldMarks, QObject* parent)
    : root::AppSurface(parent),
      storage_(options.storage),
      notices_(*options.notices),
      host_(chat, heldMarks),
      vm_(std::make_unique<state::AppViewModel>(host_, std::move(options))),
      chat_(chat) {
  // `logHandler` is set by `AppModels` after creation, so it is read per line.
  vm_->setLogHandler([this](const std::string& line) {
    if (logHandler) {
      logHandler(QString::fromStdString(line));
    }
  });
  // An open chat counts as read only while the application is in front: in
  // the background its messages raise the unread count and get "delivered"
  // receipts, not "read" ones.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    vm_->setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      vm_->setApplicationActive(s == Qt::ApplicationActive);
    });
  }
  connect(vm_.get(), &state::AppViewModel::chatsChanged, this, &AppViewModelSurface::reloadChats);
  // A chat made outside the list's own flows (the support chat of the
  // settings) is announced by the store when it is saved, before it is
  // shown: list it then, so that opening it finds it.
  const auto listIfMissing = [this](const QString& id) {
    for (const root::ChatSummary& row : chats_) {
      if (row.id == id) return;
    }
    vm_->reloadChats();
  };
  storeChanges_.listen(storage_->announcements(),
                       [listIfMissing](const store::StoreChange& change) {
                         for (const auto& entry : change.chats) {
                           listIfMissing(QString::fromStdString(entry.first.toString()));
                         }
                       });
  connect(vm_.get(), &state::AppViewModel::termsPendingChanged, this,
          [this] { setTermsPending(vm_->termsPending()); });
  connect(this, &account::TermsSurface::termsPendingChanged, this, [this] {
    if (vm_->termsPending() != termsPending()) {
      vm_->setTermsPending(termsPending());
    }
  });
}

AppViewModelSurface::~AppViewModelSurface() {
  // The app state goes first: its destructor must not reach this object's
  // slots through a change signal.
  disconnect(vm_.get(), nullptr, this, nullptr);
  vm_->calls().setCallVM(nullptr);
  vm_.reset();
}

void AppViewModelSurface::start() { vm_->start(); }

void AppViewModelSurface::useCallModel(calls::CallViewModel* model) {
  vm_->calls().setCallVM(nullptr);
  callHost_ = model ? std::make_unique<CallHostAdapter>(model, chat_) : nullptr;
  vm_->calls().setCallVM(callHost_.get());
}

void AppViewModelSurface::setVisibleChatId(const QString& id) {
  vm_->screen().setVisibleChatId(id.isEmpty() ? std::nullopt
                                              : store::Uuid::parse(id.toStdString()));
}

void AppViewModelSurface::acceptTerms() {
  QPointer<AppViewModelSurface> self(this);
  vm_->terms().accept([self](bool accepted) {
    if (!self) {
      return;
    }
    // The answer may come before `acceptTerms` returns (no client); the gate
    // hears it in a later turn either way.
    QMetaObject::invokeMethod(
        self.data(),
        [self, accepted] {
          if (self) {
            emit self->termsAcceptFinished(accepted);
          }
        },
        Qt::QueuedConnection);
  });
}

void AppViewModelSurface::reloadChats() {
  store::StorageService& storage = *storage_;
  QList<root::ChatSummary> rows;
  for (const store::ChatPtr& chat : vm_->chats()) {
    root::ChatSummary row;
    row.id = QString::fromStdString(chat->id().toString());
    row.title = QString::fromStdString(storage.chats().displayTitle(*chat));
    const std::string kind = chat->kindRaw();
    row.kind = kind == "group" || kind == "channel" ? QString::fromStdString(kind)
                                                    : QStringLiteral("direct");
    row.hasGroupState = chat->groupState().has_value();
    row.unreadCount = static_cast<int>(chat->unreadCount());
    rows.append(row);
  }
  chats_ = std::move(rows);
  emit chatsChanged();
}

}  // namespace kandro::entry
