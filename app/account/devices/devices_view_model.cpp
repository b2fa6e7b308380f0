#include "app/account/devices/devices_view_model.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>

#include "app/account/chat_surface.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/kandro_client.h"

namespace kandro::account {

int DeviceSessionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(sessions_.size());
}

QVariant DeviceSessionListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const DeviceSession& s = sessions_[static_cast<size_t>(index.row())];
  switch (role) {
    case IdRole:
      return s.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
      return s.displayName();
    case IconNameRole:
      return s.iconName();
    case DetailRole:
      return sessionDetail(s);
    default:
      return {};
  }
}

QHash<int, QByteArray> DeviceSessionListModel::roleNames() const {
  return {{IdRole, "sessionId"},
          {DisplayNameRole, "displayName"},
          {IconNameRole, "iconName"},
          {DetailRole, "detail"}};
}

void DeviceSessionListModel::reset(std::vector<DeviceSession> sessions) {
  beginResetModel();
  sessions_ = std::move(sessions);
  endResetModel();
}

namespace {

std::shared_ptr<app::KandroClient> clientOf(ChatSurface* chat) {
  return chat ? chat->kandroClient() : nullptr;
}

}  // namespace

DevicesViewModel::DevicesViewModel(QObject* parent) : DevicesViewModel(Deps{}, parent) {}

DevicesViewModel::DevicesViewModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), others_(this) {
  if (!deps_.client) {
    deps_.client = [this] { return clientOf(chat_); };
  }
  if (!deps_.e2eeState) {
    deps_.e2eeState = [this] { return status_ != nullptr ? status_->state() : QString(); };
  }
  if (!deps_.keepSessions) {
    deps_.keepSessions = [](app::KandroClient& client, const QStringList& ids) {
      (void)client.e2ee().keepSessions(ids);  // its outcome changes nothing here
    };
  }
}

void DevicesViewModel::setE2EEStatus(app::E2EEStatus* status) {
  if (status == status_) return;
  disconnect(statusConnection_);
  status_ = status;
  if (status != nullptr) {
    statusConnection_ =
        connect(status, &app::E2EEStatus::stateChanged, this, &DevicesViewModel::e2eeStateChanged);
  }
  emit e2eeStateChanged();
}

void DevicesViewModel::classBegin() {
  if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
}

DevicesViewModel::~DevicesViewModel() {
  // A request under way holds its own client; its answer finds no model.
  worker_.waitForDone();
}

void DevicesViewModel::setChat(ChatSurface* chat) {
  if (chat_ == chat) return;
  chat_ = chat;
  emit chatChanged();
}

QString DevicesViewModel::e2eeState() const { return deps_.e2eeState(); }

std::shared_ptr<app::KandroClient> DevicesViewModel::client() const { return deps_.client(); }

template <typename Work, typename Done>
void DevicesViewModel::offMain(Work work, Done done) {
  QPointer<DevicesViewModel> self(this);
  worker_.start([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result = std::move(result), done = std::move(done)]() mutable {
          if (self) done(*self, std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void DevicesViewModel::load() {
  auto client = this->client();
  if (!client) {
    applyLoad(std::nullopt);
    return;
  }
  offMain([client] { return client->account().sessions(); },
          [](DevicesViewModel& vm, std::optional<QString> reply) { vm.applyLoad(reply); });
}

void DevicesViewModel::applyLoad(const std::optional<QString>& reply) {
  auto parsed = parseSessionList(reply);
  loading_ = false;
  failed_ = !parsed.has_value();
  if (parsed) {
    sessions_ = std::move(*parsed);
    current_ = currentSession(sessions_);
    others_.reset(otherSessions(sessions_));
  }
  emit stateChanged();
  if (parsed && !sessions_.empty() && e2eeState() == QLatin1String("ready")) {
    if (auto client = this->client()) {
      QStringList ids;
      for (const auto& s : sessions_) ids << s.id;
      deps_.keepSessions(*client, ids);
    }
  }
  emit loaded();
}

void DevicesViewModel::beginSignOut(const QString& sessionId, bool wipe) {
  pending_ = PendingSignOut{sessionId, wipe};
  emit pendingChanged();
}

void DevicesViewModel::beginSignOutAll(bool wipe) {
  pending_ = PendingSignOut{std::nullopt, wipe};
  emit pendingChanged();
}

void DevicesViewModel::cancelSignOut() {
  if (!pending_) return;
  pending_.reset();
  emit pendingChanged();
}

void DevicesViewModel::sendSignOut(bool byEmail, const QString& codeword) {
  if (!pending_) return;
  auto client = this->client();
  if (!client) {
    // Nothing to send with: the alert just closes.
    pending_.reset();
    emit pendingChanged();
    return;
  }
  const QString request = QString::fromUtf8(signOutRequest(*pending_, byEmail, codeword));
  pending_.reset();
  emit pendingChanged();
  busy_ = true;
  emit stateChanged();
  offMain([client, request] { return client->account().remoteLogout(request); },
          [](DevicesViewModel& vm, std::optional<QString> reply) {
            vm.busy_ = false;
            const auto json = jsonObjectFrom(reply);
            vm.notice_ = signOutNotice(json);
            emit vm.stateChanged();
            emit vm.noticeChanged();
            if (signOutDone(json)) vm.load();
            emit vm.signOutFinished();
          });
}

void DevicesViewModel::clearNotice() {
  if (!notice_) return;
  notice_.reset();
  emit noticeChanged();
}

QString DevicesViewModel::displayNameOf(const QString& sessionId) const {
  for (const auto& s : sessions_) {
    if (s.id == sessionId) return s.displayName();
  }
  return {};
}

}  // namespace kandro::account
