// `FakeClientMessages`: the stand-in of the client's messages part; each call
// is recorded in the stand-in client's log and answered from the fields.
// Test-only.
#pragma once

#include <atomic>

#include "app/client/client_call_log_test_support.h"
#include "app/client/client_messages.h"

namespace kandro::app::testing_support {

class FakeClientMessages : public ClientMessages {
 public:
  explicit FakeClientMessages(FakeCallLog& log) : log_(log) {}

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& id) override {
    log_.record("text|" + to + "|" + text + "|" + id);
    return refuseTexts ? std::nullopt : std::optional<std::string>(id);
  }
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& id,
                                                  const std::string& text,
                                                  const std::string& entities) override {
    log_.record("formatted|" + to + "|" + id + "|" + text + "|" + entities);
    return refuseTexts ? std::nullopt : std::optional<std::string>(id);
  }
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& id,
                                             const std::string& text) override {
    return log_.recordEvent("edit|" + to + "|" + id + "|" + text);
  }
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& id,
                                               const std::string& text,
                                               const std::string& entities) override {
    return log_.recordEvent("formattedEdit|" + to + "|" + id + "|" + text + "|" + entities);
  }
  std::optional<std::string> sendReaction(const std::string& to, const std::string& id,
                                          const std::string& emoji, bool remove,
                                          bool received) override {
    return log_.recordEvent("reaction|" + to + "|" + id + "|" + emoji + "|" +
                            std::to_string(remove) + "|" + std::to_string(received));
  }
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& id,
                                         const std::string& status) override {
    return log_.recordEvent("receipt|" + peer + "|" + id + "|" + status);
  }
  int sendDirectTyping(const std::string& peer, int code) override {
    log_.record("typing|" + peer + "|" + std::to_string(code));
    return 0;
  }
  int queryPresence(const std::string& peer) override {
    log_.record("presence|" + peer);
    return 0;
  }
  int deleteMessage(const std::string& peer, const std::string& id,
                    const std::string& scope) override {
    return log_.recordAnswer("delete|" + peer + "|" + id + "|" + scope, deleteStatus);
  }
  int deleteMediaMessage(const std::string& peer, const std::string& id, const std::string& scope,
                         const std::string& type) override {
    return log_.recordAnswer("deleteMedia|" + peer + "|" + id + "|" + scope + "|" + type,
                             deleteStatus);
  }
  int clearChat(const std::string& peer, const std::string& scope) override {
    log_.record("clear|" + peer + "|" + scope);
    return 0;
  }

  int deleteStatus = 0;
  // Texts answered as the SDK answers one it refuses at once (no id).
  std::atomic<bool> refuseTexts{false};

 private:
  FakeCallLog& log_;
};

}  // namespace kandro::app::testing_support
