#include "app/chat/detail/chat_detail_fixture.h"

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <nlohmann/json.hpp>

#include "app/chat/chat_test_support.h"
#include "app/chat/detail/forward_targets_model.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_message_marks.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/state/state_links.h"
#include "app/store/chat_store.h"

namespace kandro::chat::testing {

// The app state's view of the chat view model: the own id only.
class ChatDetailFixture::Host final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

ChatDetailFixture::ChatDetailFixture() {
  auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
  if (!ctx.ok()) qFatal("chat detail fixture: store: %s", ctx.error().message().c_str());
  context_ = *ctx;
  storage_.configure(context_);
  screen_ = std::make_unique<ScreenViewModel>(dir_.path(), storage_);
  sessionOf(screen_->vm()).setSelfId("me");

  host_ = std::make_unique<Host>();
  state::AppStateOptions options;
  options.storage = &storage_;
  options.notices = &app::AppNotifications::instance();
  options.settingsFile = dir_.path() + "/defaults.ini";
  appVM_ = std::make_unique<state::AppViewModel>(*host_, std::move(options));
  appVM_->reloadChats();
}

ChatDetailFixture::~ChatDetailFixture() {
  appVM_.reset();
  screen_.reset();
}

ChatViewModel* ChatDetailFixture::chatViewModel() { return &screen_->vm(); }
SessionView* ChatDetailFixture::session() { return &screen_->vm().session(); }
state::AppViewModel* ChatDetailFixture::appViewModel() { return appVM_.get(); }

QString ChatDetailFixture::makeChat(const QString& peer, int count, int unread) {
  auto& storage = storage_;
  auto chat = storage.chats().ensureChat(peer.toStdString());
  chat->setTitle(peer.toStdString());
  // Whole minutes back from now, so that the newest message is a minute old.
  const double start = store::secondsSince1970(store::now()) - 60.0 * (count + 1);
  for (int i = 1; i <= count; ++i) {
    const bool mine = i % 3 == 0;
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text,
        mine ? "me" : peer.toStdString(), mine, store::KandroChatMessage::FileState::idle,
        store::dateFromSeconds(start + 60.0 * i));
    m->setBody("message " + std::to_string(i));
    m->setMessageId("w-" + peer.toStdString() + "-" + std::to_string(i));
    storage.context().insert(m);
    chat->setLastMessageAt(m->timestamp());
  }
  chat->setUnreadCount(unread);
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
  appVM_->reloadChats();
  return QString::fromStdString(chat->id().toString());
}

QString ChatDetailFixture::writePicture(const QString& name, const QString& color) {
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(QColor(color));
  const QString path = dir_.filePath(name + ".png");
  if (!image.save(path, "PNG")) qFatal("chat detail fixture: cannot write %s", qPrintable(path));
  return path;
}

QString ChatDetailFixture::makeEncryptionChat(const QString& peer) {
  auto& storage = storage_;
  auto chat = storage.chats().ensureChat(peer.toStdString());
  chat->setTitle(peer.toStdString());
  const std::string p = peer.toStdString();
  struct Row {
    std::string wireId;
    std::string body;
    bool mine;
  };
  const std::vector<Row> rows{{"w-" + p + "-1", "See you at eight?", false},
                              {"w-" + p + "-wait", "", false},
                              {"w-" + p + "-lost", "", false},
                              {"w-" + p + "-clear", "This one came without encryption", false},
                              {"w-" + p + "-5", "Sure, see you then", true}};
  app::E2EEMessageMarks& marks = marks_;
  marks.recordWaiting(QString::fromStdString("w-" + p + "-wait"), true, "held");
  marks.recordWaiting(QString::fromStdString("w-" + p + "-lost"), true, "held");
  marks.markLost(QString::fromStdString("w-" + p + "-lost"));
  marks.markSuspect(QString::fromStdString("w-" + p + "-clear"));
  const double start = store::secondsSince1970(store::now()) - 60.0 * (rows.size() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text,
        rows[i].mine ? "me" : p, rows[i].mine, store::KandroChatMessage::FileState::idle,
        store::dateFromSeconds(start + 60.0 * static_cast<double>(i + 1)));
    m->setBody(rows[i].body);
    m->setMessageId(rows[i].wireId);
    storage.context().insert(m);
    chat->setLastMessageAt(m->timestamp());
  }
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
  appVM_->reloadChats();
  return QString::fromStdString(chat->id().toString());
}

void ChatDetailFixture::releaseWaiting(const QString& chatId, const QString& wireId,
                                       const QString& text) {
  auto& storage = storage_;
  const std::optional<store::Uuid> id = store::Uuid::parse(chatId.toStdString());
  if (!id) return;
  if (store::MessagePtr m = storage.messages().message(*id, wireId.toStdString())) {
    m->setBody(text.toStdString());
    if (auto saved = storage.context().save(); !saved.ok()) {
      qFatal("chat detail fixture: save: %s", saved.message().c_str());
    }
  }
  marks_.takeWaiting(wireId);
}

QString ChatDetailFixture::screenshotPath(const QString& name) const {
  const QString dir = qEnvironmentVariable("KANDRO_SCREENSHOT_DIR");
  return dir.isEmpty() ? QString() : dir + "/" + name + ".png";
}

void ChatDetailFixture::setHistoryReadable(bool readable) {
  store::Database& db = storage_.context().database();
  const Status renamed =
      db.exec(readable ? R"(ALTER TABLE "UnreadableMessages" RENAME TO "KandroChatMessage")"
                       : R"(ALTER TABLE "KandroChatMessage" RENAME TO "UnreadableMessages")");
  if (!renamed.ok()) qFatal("chat detail fixture: rename: %s", renamed.message().c_str());
}

QString ChatDetailFixture::makeRoom(const QString& roomId, const QString& kind,
                                    const QString& groupState) {
  auto& storage = storage_;
  auto chat = storage.chats().ensureRoomChat(roomId.toStdString(),
                                             store::chatKindFromRaw(kind.toStdString()));
  chat->setTitle(roomId.toStdString());
  if (!groupState.isEmpty()) chat->setGroupState(groupState.toStdString());
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
  appVM_->reloadChats();
  return QString::fromStdString(chat->id().toString());
}

void ChatDetailFixture::setRoomDetails(const QString& chatId, const QString& access, int members) {
  auto& storage = storage_;
  const auto id = store::Uuid::parse(chatId.toStdString());
  auto chat = id ? storage.chats().chat(*id) : nullptr;
  if (!chat) qFatal("chat detail fixture: no chat %s", qPrintable(chatId));
  chat->setGroupAccess(access.isEmpty() ? std::nullopt : std::optional(access.toStdString()));
  chat->setGroupMembers(members < 0 ? std::nullopt : std::optional<std::int64_t>(members));
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
  appVM_->reloadChats();
}

void ChatDetailFixture::deliver(const QString& peer, const QString& text) {
  ++delivered_;
  const auto ms = static_cast<std::int64_t>(store::secondsSince1970(store::now()) * 1000.0);
  appVM_->incoming().handleIncomingMessage(
      peer.toStdString(), "me", "in-" + std::to_string(delivered_) + "-" + peer.toStdString(),
      text.toStdString(), ms, {});
}

int ChatDetailFixture::unreadCount(const QString& chatId) {
  const auto id = store::Uuid::parse(chatId.toStdString());
  if (!id) return -1;
  auto chat = storage_.chats().chat(*id);
  return chat ? static_cast<int>(chat->unreadCount()) : -1;
}

QString ChatDetailFixture::visibleChatId() const {
  const auto id = appVM_->screen().visibleChatId();
  return id ? QString::fromStdString(id->toString()) : QString();
}

void ChatDetailFixture::connectAs(const QString& user) { startIssuedSession(screen_->vm(), user); }
void ChatDetailFixture::disconnect() { sessionOf(screen_->vm()).disconnect(false); }
bool ChatDetailFixture::isDisconnecting() { return sessionOf(screen_->vm()).isDisconnecting(); }

void ChatDetailFixture::markPeerDeleted(const QString& peer) {
  auto& profiles = screen_->vm().profileStore();
  profiles.loadCache("me");
  const QString folder = profiles.cacheDirectory() + "/peers-" + profile::userFileName("me");
  const nlohmann::json record = {
      {"view", {{"username", peer.toStdString()}, {"rev", 1}, {"deleted", true}}},
      {"checkedAt", 0}};
  profile::writeFileAtomically(profile::fileIn(folder, profile::userFileName(peer) + ".json"),
                               QByteArray::fromStdString(record.dump()));
  profiles.peers().ask(peer, false, false);
}

void ChatDetailFixture::recordSearches(QObject* forwardTargets) {
  auto* model = qobject_cast<ForwardTargetsModel*>(forwardTargets);
  if (!model) return;
  model->setSearchUsers([this](std::int64_t, const std::string& text) {
    searches_ << QString::fromStdString(text) + "@" +
                     QString::number(QDateTime::currentMSecsSinceEpoch());
  });
}

void ChatDetailFixture::answerSearch(const QStringList& ids) {
  std::vector<std::string> found;
  for (const QString& id : ids) found.push_back(id.toStdString());
  appVM_->search().setResults(found, {});
}

}  // namespace kandro::chat::testing
