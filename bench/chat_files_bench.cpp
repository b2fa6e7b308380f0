// A 50 MB file through two chat view models on the loopback service: the
// sender's card until the upload is confirmed, then the receiver's download
// until its row is done, against the same send and receive by two bare
// client wrappers in the same run. Counter "x_bare_clients" is the view
// models' time over the bare clients' time: the rows, the store writes, the
// progress sampling and the hops to the main thread are the difference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include "app/account/session_connection.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/sdk_chat_client.h"
#include "app/chat/test_session_store.h"
#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/platform/keychain_store.h"
#include "app/platform/private_home.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

namespace kandro::chat {
namespace {

using app::testing_support::pumpUntil;
using Stored = store::KandroChatMessage::FileState;
constexpr qint64 kFileBytes = qint64{50} << 20;
constexpr int kWaitMs = 300000;

QString writeSource(const QString& folder) {
  const QString path = folder + "/file.bin";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  std::mt19937_64 rng(50);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 left = kFileBytes; left > 0; left -= block.size()) {
    for (int i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    f.write(block);
  }
  return path;
}

// One signed-in view model with its own store, session store and folders.
struct Side {
  Side(const QString& root, const QString& user, const std::string& token, const std::string& addr)
      : folder(root + "/" + user) {
    QDir().mkpath(folder);
    context = *store::openChatStore((folder + "/store").toStdString());
    storage.configure(context);
    sessions = testing::testSessionStore(std::make_shared<app::MemoryKeychainStore>(), folder);
    refresher = std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
        sessions,
        [](const app::SessionRefresher::RefreshRequest&) -> Result<QJsonObject> {
          return QJsonObject{};
        },
        {}});
    ChatViewModelDeps d;
    d.storage = &storage;
    d.sessions = sessions;
    d.refresher = refresher.get();
    d.keychain = std::make_shared<app::MemoryKeychainStore>();
    d.makeClient = [](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
      return std::make_shared<SdkChatClient>(cfg);
    };
    d.documentsFolder = folder + "/Documents";
    session = std::make_unique<account::SessionConnection>(d);
    vm = std::make_unique<ChatViewModel>(*session, std::move(d));
    session->address().setTransport("ws");
    session->address().setAddr(QString::fromStdString(addr));
    session->address().setSkipTls(true);
    session->setSelfId(user);
    session->connectWithToken(QString::fromStdString(token), user, false);
  }

  QString folder;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService storage;
  std::shared_ptr<app::SessionStore> sessions;
  std::unique_ptr<app::SessionRefresher> refresher;
  // The session goes after the view model that reads it.
  std::unique_ptr<account::SessionConnection> session;
  std::unique_ptr<ChatViewModel> vm;
};

std::shared_ptr<app::KandroClient> bareClient(const QString& root, const char* user,
                                              const char* token, const std::string& addr) {
  app::KandroClient::Config cfg;
  cfg.addr = QString::fromStdString(addr);
  cfg.token = token;
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = root + "/" + user + "-downloads";
  cfg.userId = user;
  QDir().mkpath(cfg.downloadDir);
  auto c = std::make_shared<app::KandroClient>(
      cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  auto connected = std::async(std::launch::async, [c] { return c->connect(); });
  if (!pumpUntil(
          [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
          kWaitMs) ||
      !connected.get().ok()) {
    return nullptr;
  }
  return c;
}

void BM_FileThroughTwoViewModels(benchmark::State& state) {
  static QTemporaryDir home;
  static bool once = [] {
    app::usePrivateHome(home.path());
    return true;
  }();
  (void)once;
  int argc = 1;
  char name[] = "chat_files_bench";
  char* argv[] = {name, nullptr};
  static QCoreApplication* qapp = new QCoreApplication(argc, argv);
  (void)qapp;

  QTemporaryDir root;
  kandro::testing::ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}, {"tok-d", "dave"}};
  kandro::testing::TestService service(o);
  const QString source = writeSource(root.path());
  Side alice(root.path(), "alice", "tok-a", service.wsAddr());
  Side bob(root.path(), "bob", "tok-b", service.wsAddr());
  auto carol = bareClient(root.path(), "carol", "tok-c", service.wsAddr());
  auto dave = bareClient(root.path(), "dave", "tok-d", service.wsAddr());
  if (source.isEmpty() || !carol || !dave ||
      !pumpUntil([&] { return alice.session->connected() && bob.session->connected(); }, kWaitMs)) {
    state.SkipWithError("cannot set up the two sides on the loopback service");
    return;
  }
  alice.vm->setTarget("bob");
  std::atomic<int> daveReceived{0};
  dave->handlers().setOnFileReceived(
      [&](const QString&, const QString&, const QString&) { daveReceived.fetch_add(1); });

  double viewModels = 0, bare = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    alice.vm->files().sendFile(source);
    const auto& row = alice.vm->messages().back();
    const std::string card = std::get<store::UIChatMessage::FileNotif>(row.kind).fileId;
    if (!pumpUntil(
            [&] {
              return alice.storage.files().fileMessages(card).front()->fileState() == Stored::done;
            },
            kWaitMs)) {
      state.SkipWithError("upload through the view model did not finish");
      return;
    }
    const std::string fileId = ChatFiles::serviceFileId(card);
    auto chat = bob.storage.chats().ensureChat("alice");
    auto incoming = store::KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                                   store::KandroChatMessage::MessageKind::fileNotif,
                                                   "alice", false, Stored::idle, store::now());
    incoming->setFileId(fileId);
    incoming->setFileName(std::string("file.bin"));
    (void)bob.storage.messages().insertMessage(incoming, *chat, true);
    bob.vm->files().downloadFile(fileId);
    if (!pumpUntil([&] { return incoming->fileState() == Stored::done && incoming->filePath(); },
                   kWaitMs)) {
      state.SkipWithError("download through the view model did not finish");
      return;
    }
    const auto mid = std::chrono::steady_clock::now();

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto sent = std::async(std::launch::async,
                           [&] { return carol->transfers().sendFileWithID(source, "dave", id); });
    const int before = daveReceived.load();
    if (!pumpUntil(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWaitMs) ||
        !sent.get() || dave->transfers().downloadFile(id.toStdString()) != 0 ||
        !pumpUntil([&] { return daveReceived.load() > before; }, kWaitMs)) {
      state.SkipWithError("bare clients did not finish");
      return;
    }
    const auto end = std::chrono::steady_clock::now();
    viewModels += std::chrono::duration<double>(mid - start).count();
    bare += std::chrono::duration<double>(end - mid).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vm_MBps"] = 2.0 * double(kFileBytes) / 1e6 * n / viewModels;
  state.counters["bare_MBps"] = 2.0 * double(kFileBytes) / 1e6 * n / bare;
  state.counters["x_bare_clients"] = viewModels / bare;
  for (auto* c : {&carol, &dave}) {
    bool closed = false;
    (*c)->close([&] { closed = true; });
    pumpUntil([&] { return closed; }, kWaitMs);
  }
}
BENCHMARK(BM_FileThroughTwoViewModels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace kandro::chat
