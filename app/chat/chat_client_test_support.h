// `FakeChatClient`: the chat view model's stand-in SDK session for tests.
// Test-only; not part of the library.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/chat/chat_client.h"
#include "app/client/client_account_test_support.h"
#include "app/client/client_call_log_test_support.h"
#include "app/client/client_e2ee_test_support.h"
#include "app/client/client_groups_test_support.h"
#include "app/client/client_messages_test_support.h"
#include "app/client/client_transfers_test_support.h"
#include "internal/errors/error.h"

namespace kandro::chat::testing {

using app::testing_support::FakeCallLog;
using app::testing_support::FakeClientAccount;
using app::testing_support::FakeClientE2EE;
using app::testing_support::FakeClientGroups;
using app::testing_support::FakeClientMessages;
using app::testing_support::FakeClientTransfers;

// A stand-in session: records every call in its log as "name|arg|arg..." and
// answers from its fields and its parts' fields; its parts are the client
// parts' stand-ins, all writing to this one log.
class FakeChatClient : public ChatClient, public FakeCallLog {
 public:
  explicit FakeChatClient(ClientConfig cfg) : config(std::move(cfg)) {}

  void setHandlers(ClientHandlers h) override {
    std::lock_guard lock(mu);
    handlers = std::move(h);
  }
  void setOnPushRegistered(std::function<void(QString, QString)> fn) override {
    onPushRegistered = std::move(fn);
  }
  void setOnAccountDeleted(std::function<void(QString)> fn) override {
    onAccountDeleted = std::move(fn);
  }
  Result<bool> connect() override {
    record("connect");
    if (connectError) return errors::make(*connectError);
    if (connectAnswer && fireOnConnect) {
      ClientHandlers h;
      {
        std::lock_guard lock(mu);
        h = handlers;
      }
      if (h.onConnect) h.onConnect();
    }
    if (beforeAnswer) beforeAnswer(*this);
    ++connectsReturned;
    return connectAnswer;
  }
  void close(std::function<void()> completion) override {
    record("close");
    closed = true;
    if (!completion) return;
    if (holdClose) {
      heldCloseCompletion = std::move(completion);
      return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, completion] {
          completion();
          closeCompleted = true;
        },
        Qt::QueuedConnection);
  }
  std::int64_t handle() const override { return handleValue; }
  void setPersistDedupOnClose(bool p) override { persistDedup = p; }

  FakeClientMessages& messages() override { return messages_; }
  FakeClientTransfers& transfers() override { return transfers_; }
  FakeClientGroups& groups() override { return groups_; }
  FakeClientAccount& account() override { return account_; }
  FakeClientE2EE& e2ee() override { return e2ee_; }

  ClientHandlers currentHandlers() {
    std::lock_guard lock(mu);
    return handlers;
  }

  ClientConfig config;
  ClientHandlers handlers;
  std::function<void(QString, QString)> onPushRegistered;
  std::function<void(QString)> onAccountDeleted;
  std::optional<std::string> connectError;
  bool connectAnswer = true;
  bool fireOnConnect = true;
  // Runs on the connect's worker once the connect is through, before its
  // answer is handed back: what the server does meanwhile. Empty: nothing.
  std::function<void(FakeChatClient&)> beforeAnswer;
  // Counts the connects that answered true or false (on the connect's
  // worker, just before it hands the answer back).
  std::atomic<int> connectsReturned{0};
  bool closed = false;
  // The close's completion ran (on the main thread, after close returned).
  bool closeCompleted = false;
  // A close that never ends: its completion is kept here and never run.
  bool holdClose = false;
  std::function<void()> heldCloseCompletion;
  bool persistDedup = true;
  std::int64_t handleValue = 7;

 private:
  FakeClientMessages messages_{*this};
  FakeClientTransfers transfers_{*this};
  FakeClientGroups groups_{*this};
  FakeClientAccount account_{*this};
  FakeClientE2EE e2ee_{*this};
};

}  // namespace kandro::chat::testing
