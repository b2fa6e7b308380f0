#include "app/chat/detail/chat_encryption.h"

#include "app/client/e2ee_status.h"

namespace kandro::chat {
namespace {

class AppChatEncryption : public ChatEncryption {
 public:
  explicit AppChatEncryption(app::E2EEStatus& status) : status_(status) {
    connect(&status, &app::E2EEStatus::stateChanged, this, &ChatEncryption::deviceStateChanged);
    connect(&status, &app::E2EEStatus::peerStatesChanged, this, &ChatEncryption::peerStatesChanged);
    connect(&status, &app::E2EEStatus::changedPeersChanged, this,
            &ChatEncryption::changedPeersChanged);
  }

  QString deviceState() const override { return status_.state(); }

  std::map<std::string, std::string> peerStates() const override {
    std::map<std::string, std::string> out;
    const QMap<QString, QString> states = status_.peerStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
      out.emplace(it.key().toStdString(), it.value().toStdString());
    }
    return out;
  }

  void refreshPeerState(const QString& peer) override { status_.refreshPeerState(peer); }

  std::set<std::string> changedPeers() const override {
    std::set<std::string> out;
    for (const QString& peer : status_.changedPeers()) {
      out.insert(peer.toStdString());
    }
    return out;
  }

  void acknowledgeChangedKeys(const QString& peer) override {
    QSet<QString> peers = status_.changedPeers();
    if (peers.remove(peer)) status_.setChangedPeers(peers);
  }

 private:
  app::E2EEStatus& status_;
};

}  // namespace

std::shared_ptr<ChatEncryption> chatEncryptionOver(app::E2EEStatus& status) {
  return std::make_shared<AppChatEncryption>(status);
}

void ChatEncryptionFeed::set(std::shared_ptr<ChatEncryption> source) {
  for (const auto& c : watches_) disconnect(c);
  watches_.clear();
  source_ = std::move(source);
  if (source_) {
    watches_.push_back(connect(source_.get(), &ChatEncryption::deviceStateChanged, this,
                               &ChatEncryptionFeed::deviceStateChanged));
    watches_.push_back(connect(source_.get(), &ChatEncryption::peerStatesChanged, this,
                               &ChatEncryptionFeed::peerStatesChanged));
    watches_.push_back(connect(source_.get(), &ChatEncryption::changedPeersChanged, this,
                               &ChatEncryptionFeed::changedPeersChanged));
  }
  emit replaced();
}

}  // namespace kandro::chat
