#include "app/chat/detail/chat_encryption.h"

#include "app/client/e2ee_status.h"

namespace kandro::chat {
namespace {

class AppChatEncryption : public ChatEncryption {
 public:
  AppChatEncryption() {
    app::E2EEStatus& status = app::E2EEStatus::shared();
    connect(&status, &app::E2EEStatus::stateChanged, this, &ChatEncryption::deviceStateChanged);
    connect(&status, &app::E2EEStatus::peerStatesChanged, this, &ChatEncryption::peerStatesChanged);
    connect(&status, &app::E2EEStatus::changedPeersChanged, this,
            &ChatEncryption::changedPeersChanged);
  }

  QString deviceState() const override { return app::E2EEStatus::shared().state(); }

  std::map<std::string, std::string> peerStates() const override {
    std::map<std::string, std::string> out;
    const QMap<QString, QString> states = app::E2EEStatus::shared().peerStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
      out.emplace(it.key().toStdString(), it.value().toStdString());
    }
    return out;
  }

  void refreshPeerState(const QString& peer) override {
    app::E2EEStatus::shared().refreshPeerState(peer);
  }

  std::set<std::string> changedPeers() const override {
    std::set<std::string> out;
    for (const QString& peer : app::E2EEStatus::shared().changedPeers()) {
      out.insert(peer.toStdString());
    }
    return out;
  }

  void acknowledgeChangedKeys(const QString& peer) override {
    QSet<QString> peers = app::E2EEStatus::shared().changedPeers();
    if (peers.remove(peer)) app::E2EEStatus::shared().setChangedPeers(peers);
  }
};

}  // namespace

std::shared_ptr<ChatEncryption> appChatEncryption() {
  return std::make_shared<AppChatEncryption>();
}

}  // namespace kandro::chat
