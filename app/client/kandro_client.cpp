#include "app/client/kandro_client.h"

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include "app/client/e2ee_entries.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client_internal.h"
#include "pkg/frame/json_escape.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

std::mutex defaultServicesMu;
KandroClient::Services& defaultServicesLocked() {
  static KandroClient::Services services;
  return services;
}

KandroClient::Services withDefaults(KandroClient::Services s) {
  KandroClient::Services d;
  {
    std::lock_guard<std::mutex> g(defaultServicesMu);
    d = defaultServicesLocked();
  }
  if (!s.keychain) s.keychain = d.keychain ? d.keychain : defaultKeychainStore();
  if (!s.deviceSecret) s.deviceSecret = d.deviceSecret;
  if (!s.enableE2EE) s.enableE2EE = d.enableE2EE;
  return s;
}

// A JSON string with the standard escapes: quotation mark, reverse solidus and
// every control character.
void appendJsonString(std::string& out, const QString& value) {
  frame::appendJsonStringStandard(out, value.toStdString());
}

std::string takeSdkText(char* s) {
  std::string out = s != nullptr ? std::string(s) : std::string();
  Kandro_FreeString(s);
  return out;
}

}  // namespace

Error KandroError::connectFailed(std::string text) {
  auto e = std::make_shared<KandroError>();
  e->kind = Kind::connectFailed;
  e->text = std::move(text);
  return Error(std::move(e));
}

void postToMainThread(std::function<void()> job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !job) return;
  QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

// The cursor timer: every 10 s on `clock`, starting 10 s from now, until
// stopped; each round writes only the cursors that changed.
class KandroClient::DedupTimer {
 public:
  DedupTimer(std::weak_ptr<KandroClient> client, concurrency::Clock& clock)
      : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, client = std::move(client), &clock] {
      while (true) {
        {
          // Reset under the lock that stop() takes to notify: a stop between
          // the check and the sleep makes the sleep return at once.
          std::lock_guard<std::mutex> g(state->mu);
          if (state->stop) break;
          state->waiter.reset();
        }
        if (clock.sleepUntil(state->waiter, clock.deadlineAfter(std::chrono::seconds(10)))) {
          continue;  // woken to stop
        }
        if (auto self = client.lock()) self->cursors_.persist(/*onlyChanged=*/true);
      }
    });
  }

  ~DedupTimer() {
    {
      std::lock_guard<std::mutex> g(state_->mu);
      state_->stop = true;
      state_->waiter.notify();
    }
    // The timer's own thread may drop the last reference to the client; it
    // then ends on its own right after this, with its state kept alive.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

 private:
  struct State {
    std::mutex mu;
    concurrency::Waiter waiter;
    bool stop = false;  // guarded by mu
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

void KandroClient::installDefaultServices(Services services) {
  std::lock_guard<std::mutex> g(defaultServicesMu);
  defaultServicesLocked() = std::move(services);
}

KandroClient::KandroClient(Config cfg, Services services)
    : services_(withDefaults(std::move(services))), core_(std::move(cfg), services_.keychain) {}

KandroClient::~KandroClient() { closeImpl({}, /*fromDestructor=*/true); }

QString KandroClient::configJSON() const {
  const Config& cfg = core_.cfg;
  std::string doc = "{\"addr\":";
  appendJsonString(doc, cfg.addr);
  doc += ",\"token\":";
  appendJsonString(doc, cfg.token);
  doc += ",\"mode\":";
  appendJsonString(doc, cfg.mode);
  doc += cfg.insecure ? ",\"insecure\":true" : ",\"insecure\":false";
  doc += ",\"download_dir\":";
  appendJsonString(doc, cfg.downloadDir);
  doc += cfg.debug ? ",\"debug\":true" : ",\"debug\":false";
  doc += ",\"groups\":true,\"device_secret\":";
  appendJsonString(doc, services_.deviceSecret ? services_.deviceSecret() : QString());
  doc += ",\"ech_config\":";
  appendJsonString(doc, cfg.echConfig);
  doc += "}";
  return QString::fromStdString(doc);
}

Status KandroClient::connect() {
  std::string doc = configJSON().toStdString();
  const uint64_t h = Kandro_NewClient(doc.data());
  {
    std::lock_guard<std::mutex> g(core_.closeLock);
    core_.handle.store(h);
    if (h != 0 && core_.didClose) {
      // Closed while the SDK client was being made: close already ran without
      // it, so it would otherwise never be closed.
      core_.handle.store(0);
    }
  }
  if (h == 0) {
    std::string text = takeSdkText(Kandro_NewClientLastError());
    if (text.empty()) text = kNewClientFailedText;
    return KandroError::connectFailed(std::move(text));
  }
  if (core_.handle.load() == 0) {
    Kandro_Close(h);
    return KandroError::connectFailed(kClientClosedReason);
  }

  registerCallbacks();
  if (!core_.cfg.userId.isEmpty() && services_.enableE2EE) services_.enableE2EE(*this);
  cursors_.seed();

  const int rc = Kandro_Connect(h);
  if (rc == 0) {
    startDedupPersistTimer();
    return okStatus();
  }
  std::string text = takeSdkText(Kandro_GetLastConnectError(h));
  if (text.empty()) text = kUnknownConnectErrorText;
  return KandroError::connectFailed("Connect failed (code " + std::to_string(rc) + "): " + text);
}

void KandroClient::startDedupPersistTimer() {
  std::lock_guard<std::mutex> g(core_.closeLock);
  if (core_.didClose || core_.cfg.userId.isEmpty() || dedupTimer_) return;
  dedupTimer_ = std::make_unique<DedupTimer>(
      weak_from_this(), services_.clock ? *services_.clock : concurrency::Clock::system());
}

void KandroClient::close(std::function<void()> completion) {
  closeImpl(std::move(completion), /*fromDestructor=*/false);
}

void KandroClient::closeImpl(std::function<void()> completion, bool fromDestructor) {
  transfers_.failPendingUploads(QString::fromLatin1(kClientClosedReason));

  std::unique_ptr<ClientCells> cells;
  std::unique_ptr<DedupTimer> timer;
  uint64_t h = 0;
  {
    std::lock_guard<std::mutex> g(core_.closeLock);
    if (core_.didClose) {
      if (completion) postToMainThread(std::move(completion));
      return;
    }
    core_.didClose = true;
    timer = std::move(dedupTimer_);
    cells = std::move(core_.cells);
    h = core_.handle.load();
  }
  // Again now that the client counts as closed: an upload that registered
  // after the first pass sees the flag or is failed here.
  transfers_.failPendingUploads(QString::fromLatin1(kClientClosedReason));
  timer.reset();

  // The storages are marked closed before close() returns, so that no event
  // is delivered after it, not even one already queued on the main thread.
  std::vector<std::shared_ptr<StorageState>> storages;
  if (cells) {
    storages = {cells->general, cells->call, cells->media, cells->log};
    for (const auto& s : storages) {
      if (s) markClosed(*s);
    }
  }

  std::weak_ptr<KandroClient> weak;
  if (!fromDestructor) weak = weak_from_this();
  auto rest = [weak, h, storages = std::move(storages),
               cells = std::shared_ptr<ClientCells>(std::move(cells)),
               completion = std::move(completion)]() mutable {
    retireStorages(std::move(storages));
    if (auto self = weak.lock()) {
      if (self->persistDedupOnClose_.load()) self->cursors_.persist();
    }
    if (h != 0) Kandro_Close(h);
    if (auto self = weak.lock()) self->core_.handle.store(0);
    cells.reset();
    if (completion) postToMainThread(std::move(completion));
  };
  // The last owner may let go while the application is being torn down
  // (a reply still queued for the main thread), when there is no pool left
  // to hand the rest to: it then runs here.
  if (QThreadPool* pool = QThreadPool::globalInstance()) {
    pool->start(std::function<void()>(std::move(rest)));
  } else {
    rest();
  }
}

void KandroClient::enableE2EE(E2EEKeyStore& keys, E2EEEventSink& events) {
  if (!e2ee_.startSession(keys, events)) return;
  postToMainThread([status = QPointer<E2EEStatus>(&events.status), weak = weak_from_this()] {
    if (status) status->setClient(weak);
  });
}

void KandroClient::setOnLog(std::function<OnLogFn> fn) {
  Handler<OnLogFn> previous;
  Handler<OnLogFn> next = makeHandler(std::move(fn));
  std::lock_guard<std::mutex> g(onLogMu_);
  previous = std::exchange(onLog_, std::move(next));
}

Handler<OnLogFn> KandroClient::onLog() const {
  std::lock_guard<std::mutex> g(onLogMu_);
  return onLog_;
}

}  // namespace kandro::app
