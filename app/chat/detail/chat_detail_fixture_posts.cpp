// Test-only: channel posts for the chat screen fixture, and a rooms service
// that records what the screen asks of the post counts.
#include "app/chat/chat_test_support.h"
#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/detail/chat_detail_state.h"

namespace kandro::chat::testing {

class ChatDetailFixture::RecordingRooms final : public ScreenRooms, public ChannelReactionsPort {
 public:
  void rejoinRoom(const std::string&, std::function<void(std::optional<QString>)> done) override {
    done(QStringLiteral("not joined"));
  }
  bool isRoomEncrypted(const std::string&) override { return false; }
  ChannelReactionsPort* channelReactions() override { return this; }

  void want(const std::string& room, const std::string& id, bool force) override {
    log("want|" + room + "|" + id + "|" + std::to_string(force));
  }
  void applyOwnReaction(const std::string& room, const std::string& id, const std::string& emoji,
                        bool remove) override {
    log("reaction|" + room + "|" + id + "|" + emoji + "|" + std::to_string(remove));
  }
  void applyOwnVote(const std::string& room, const std::string& id, std::int64_t option,
                    bool remove) override {
    log("vote|" + room + "|" + id + "|" + std::to_string(option) + "|" + std::to_string(remove));
  }
  void applyOwnAnswer(const std::string& room, const std::string& id,
                      const std::vector<std::int64_t>& options) override {
    std::string list;
    for (std::int64_t o : options) list += (list.empty() ? "" : ",") + std::to_string(o);
    log("answer|" + room + "|" + id + "|" + list);
  }

  QStringList requests;

 private:
  void log(const std::string& line) { requests.append(QString::fromStdString(line)); }
};

void ChatDetailFixture::useRecordingRooms(QObject* screenState) {
  auto* state = qobject_cast<ChatDetailState*>(screenState);
  if (!state) qFatal("chat detail fixture: not a chat screen state");
  if (!rooms_) rooms_ = std::make_shared<RecordingRooms>();
  rooms_->requests.clear();
  state->setRooms(rooms_.get());
}

QStringList ChatDetailFixture::roomRequests() const {
  return rooms_ ? rooms_->requests : QStringList();
}

void ChatDetailFixture::addPost(const QString& chatId, const QString& wireId, const QString& body,
                                const QString& pollJson, const QString& voteCounts,
                                const QString& myVotes) {
  auto& storage = storage_;
  const auto id = store::Uuid::parse(chatId.toStdString());
  auto chat = id ? storage.chats().chat(*id) : nullptr;
  if (!chat) qFatal("chat detail fixture: no chat %s", qPrintable(chatId));
  auto text = [](const QString& s) {
    return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
  };
  auto m = store::KandroChatMessage::make(
      store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::post,
      chat->peerKandroId(), false, store::KandroChatMessage::FileState::idle, store::now());
  m->setBody(body.toStdString());
  m->setMessageId(wireId.toStdString());
  m->setPollJSON(text(pollJson));
  m->setVoteCountsJSON(text(voteCounts));
  m->setMyVotesJSON(text(myVotes));
  storage.context().insert(m);
  chat->setLastMessageAt(m->timestamp());
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
}

QStringList ChatDetailFixture::clientCalls() const {
  QStringList calls;
  if (screen_->clients().empty()) return calls;
  for (const std::string& c : screen_->clients().back()->calls()) {
    calls.append(QString::fromStdString(c));
  }
  return calls;
}

}  // namespace kandro::chat::testing
