// Voice notes between two apps on the real SDK and the loopback service:
// alice's chat screen records them through its recorder (hand-driven
// microphone) and sends them through the media send path; carol's app (chat
// view model and app state) is shown them, downloads them from the service,
// its one shared voice player plays them (hand-driven speaker), the "played"
// receipt goes out, and at the end of one note the chat screen's chain
// follower, over the open chat's real list model, plays the next.
#include <algorithm>

#include <QSettings>

#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_note_recorder.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/app_notifications.h"
#include "app/entry/app_view_model_surface.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/media_chain.h"
#include "app/notes/note_chain_follower.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/store/message_event.h"

namespace kandro::chat::testing {
namespace {

class NotesE2eTest : public ChatE2eWithCarolTest {
 protected:
  void SetUp() override {
    ChatE2eWithCarolTest::SetUp();
    if (HasFatalFailure()) return;
    QSettings().setValue(notes::MessageRecorder::kKindKey, QStringLiteral("voice"));
    // Carol's app state receives, stores and acknowledges.
    state::AppStateOptions stateOptions;
    stateOptions.storage = &carolStorage_;
    stateOptions.settingsFile = dir_.path() + "/carol-settings.ini";
    carolApp_ = std::make_unique<entry::AppViewModelSurface>(*carol_, std::move(stateOptions));

    // Carol's shared player on a hand-driven speaker, with its cache here.
    notes::NoteServices::Deps notesDeps;
    notesDeps.output = std::make_unique<media::testing::HandSpeaker>();
    speaker_ = static_cast<media::testing::HandSpeaker*>(notesDeps.output.get());
    notesDeps.storage = &carolStorage_;
    notesDeps.cacheFolder = dir_.path() + "/carol-cache";
    carolNotes_ = std::make_unique<notes::NoteServices>(std::move(notesDeps));

    // Alice's chat screen recorder on a hand-driven microphone and clock.
    NoteRecorderSeams seams;
    seams.makeVoiceInput = [this] {
      auto mic = std::make_unique<media::testing::HandMicrophone>();
      mic_ = mic.get();
      return std::unique_ptr<media::AudioInput>(std::move(mic));
    };
    seams.voiceFolder = dir_.path() + "/alice-voice";
    QDir().mkpath(seams.voiceFolder);
    seams.now = [this] { return clock_; };
    recorder_ = makeNoteRecorder(*vm_, nullptr, std::move(seams));
  }

  void TearDown() override {
    recorder_.reset();
    carolNotes_.reset();
    carolApp_.reset();
    ChatE2eWithCarolTest::TearDown();
  }

  void beforeCarolConnects() override { carolApp_->start(); }

  // Alice holds the record button for `seconds` of a tone and sends the note.
  void recordAndSend(double seconds) {
    recorder_->start();
    ASSERT_TRUE(pumpUntil([&] { return recorder_->phase() == notes::RecorderPhase::recording; }))
        << recorder_->error().toStdString();
    mic_->speak(notes::testing::tone(300, static_cast<size_t>(seconds * 48000)));
    clock_ += seconds;
    recorder_->stop();
    ASSERT_TRUE(pumpUntil([&] { return recorder_->phase() == notes::RecorderPhase::preview; }));
    const int sent = logCount("✓ media sent: voice");
    recorder_->send("carol");
    ASSERT_TRUE(pumpUntil([&] { return logCount("✓ media sent: voice") > sent; }));
  }

  // Carol's rows of her chat with alice as the open chat lists them, oldest
  // first: the media rows with their files as the store has them now.
  std::vector<store::UIChatMessage> carolRows() {
    std::vector<store::UIChatMessage> rows;
    auto chat = carolStorage_.chat(std::string("alice"));
    if (!chat) return rows;
    for (const store::MessagePtr& m : carolStorage_.messages(chat->id(), std::nullopt, 100)) {
      if (m->kind() != store::KandroChatMessage::MessageKind::media) continue;
      store::UIChatMessage::MediaInfo info;
      info.fileId = m->fileId().value_or("");
      info.sender = m->senderKandroId();
      info.type = m->mediaType().value_or("");
      info.durationMs = m->mediaDurationMs();
      info.thumb = m->mediaThumb();
      if (m->fileState() == store::KandroChatMessage::FileState::done)
        info.localPath = m->filePath();
      store::UIChatMessage row;
      row.id = m->id();
      row.kind = store::UIChatMessage::Media{info};
      rows.insert(rows.begin(), row);
    }
    return rows;
  }

  std::vector<store::UIChatMessage::MediaInfo> carolNotes() {
    std::vector<store::UIChatMessage::MediaInfo> out;
    for (const auto& row : carolRows()) {
      out.push_back(std::get<store::UIChatMessage::Media>(row.kind).info);
    }
    return out;
  }

  // The receipts of `status` carol's connections sent for `wireId`.
  bool carolSentReceipt(const std::string& wireId, const std::string& status) {
    for (const store::EventPtr& e : carolStorage_.events(store::TargetMessageId{wireId})) {
      if (e->kind() == "receipt" && e->text() == status && e->senderKandroId() == "carol") {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<entry::AppViewModelSurface> carolApp_;
  std::unique_ptr<notes::NoteServices> carolNotes_;
  media::testing::HandSpeaker* speaker_ = nullptr;  // owned by carolNotes_
  media::testing::HandMicrophone* mic_ = nullptr;   // owned by the recording
  double clock_ = 1000;
  std::unique_ptr<notes::MessageRecorder> recorder_;
};

TEST_F(NotesE2eTest, ARecordedNoteIsPlayedAcknowledgedAndTheChainMovesOn) {
  signInBoth();
  ASSERT_NO_FATAL_FAILURE(recordAndSend(1.2));
  ASSERT_NO_FATAL_FAILURE(recordAndSend(0.8));

  // Alice's own rows: two voice notes, sent.
  int voiceRows = 0;
  for (const auto& row : rowsWith("carol")) {
    if (row->mediaType() == std::optional<std::string>("voice")) {
      ++voiceRows;
      EXPECT_EQ(row->fileState(), store::KandroChatMessage::FileState::done);
    }
  }
  EXPECT_EQ(voiceRows, 2);

  // Carol's app files both incoming notes by itself, as received voice
  // notes from alice, and has them downloaded from the service (by itself,
  // or when asked).
  ASSERT_TRUE(pumpUntil([&] { return carolNotes().size() == 2u; }));
  for (const auto& note : carolNotes()) {
    EXPECT_EQ(note.type, "voice");
    EXPECT_EQ(note.sender, "alice");
  }
  for (const auto& row :
       carolStorage_.messages(carolStorage_.chat(std::string("alice"))->id(), std::nullopt, 100)) {
    EXPECT_FALSE(row->isOutgoing());
  }
  for (const auto& note : carolNotes()) {
    if (!note.localPath) carol_->downloadMedia(note.fileId);
  }
  ASSERT_TRUE(pumpUntil([&] {
    const auto notes = carolNotes();
    return notes.size() == 2 && notes[0].localPath && notes[1].localPath;
  }));
  const auto notes = carolNotes();
  ASSERT_EQ(notes[0].durationMs, std::optional<std::int64_t>(1200));
  ASSERT_EQ(notes[1].durationMs, std::optional<std::int64_t>(800));

  // The first plays from its resolved file; playing it acknowledges it.
  notes::VoicePlayer& player = *carolNotes_->player();
  notes::MediaChain& chain = *carolNotes_->chain();
  const auto path = notes::defaultResolveMediaPath()(notes[0].localPath);
  ASSERT_TRUE(path);
  notes::playVoiceNote(notes[0], *path, player);
  ASSERT_TRUE(pumpUntil([&] { return player.isPlaying(); }));
  EXPECT_EQ(player.fileId().toStdString(), notes[0].fileId);
  ASSERT_TRUE(pumpUntil([&] { return chain.heard(QString::fromStdString(notes[0].fileId)); }));
  ASSERT_TRUE(pumpUntil([&] { return carolSentReceipt(notes[0].fileId, "played"); }));

  // Carol's open chat with alice: its list model and the screen's chain
  // follower. The speaker plays the note to its end; the chain starts the
  // next one.
  MessageListModel list;
  list.setStorage(&carolStorage_);
  list.setChatViewModel(carol_.get());
  list.setAppViewModel(&carolApp_->viewModel());
  list.setChatId(QString::fromStdString(carolStorage_.chat(std::string("alice"))->id().toString()));
  ASSERT_TRUE(pumpUntil([&] { return list.count() >= 2; }));
  notes::NoteChainFollower follower;
  follower.setNotes(carolNotes_.get());
  follower.setRows(&list);
  ASSERT_TRUE(pumpUntil([&] {
    speaker_->play(4800);
    return player.fileId().toStdString() == notes[1].fileId && player.isPlaying();
  }));
  ASSERT_TRUE(pumpUntil([&] { return carolSentReceipt(notes[1].fileId, "played"); }));
}

}  // namespace
}  // namespace kandro::chat::testing
