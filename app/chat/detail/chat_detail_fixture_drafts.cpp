#include <QDir>

#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/store/storage_service.h"

namespace kandro::chat::testing {

void ChatDetailFixture::answerPicks(QObject* screenState, const QStringList& paths) {
  auto* state = qobject_cast<ChatDetailState*>(screenState);
  if (!state) qFatal("chat detail fixture: not a chat screen state");
  if (!picker_) picker_ = std::make_unique<media::testing::AnsweringPicker>();
  picker_->answer = paths;
  picker_->shown = 0;
  state->composer()->setFilePicker(picker_.get());
}

void ChatDetailFixture::supportGroups(QObject* screenState) {
  auto* state = qobject_cast<ChatDetailState*>(screenState);
  if (!state) qFatal("chat detail fixture: not a chat screen state");
  state->capabilities()->setGroupsSupported([] { return true; });
}

QString ChatDetailFixture::makeOwnChannel(const QString& roomId) {
  auto& storage = storage_;
  storage.chats()
      .ensureRoomChat(roomId.toStdString(), store::ChatKind::channel)
      ->setGroupRole("owner");
  return makeRoom(roomId, "channel", "");
}

int ChatDetailFixture::picksShown() const { return picker_ ? picker_->shown : 0; }

QStringList ChatDetailFixture::temporaryFiles() const {
  return QDir(media::privateTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

}  // namespace kandro::chat::testing
