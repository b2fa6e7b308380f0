// Voice and video notes between two apps on the real SDK and the loopback
// service: alice's chat screen records them through its recorder
// (hand-driven microphone, a stand-in camera) and sends them through the
// media send path; carol's app (chat view model and app state) is shown
// them, downloads them from the service, its one shared voice player plays
// the voice notes (hand-driven speaker) and a video-note bubble its video
// note (hand-driven player), the "played" receipt goes out, and at the end
// of one note the chat screen's chain follower, over the open chat's real
// list model, plays the next.
#include <algorithm>

#include <QFile>
#include <QSettings>
#include <QStringList>

#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_note_recorder.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/app_notifications.h"
#include "app/entry/app_view_model_surface.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/fake_video_capture.h"
#include "app/notes/hand_video_note_media.h"
#include "app/notes/media_chain.h"
#include "app/notes/note_chain_follower.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/video_note_bubble_model.h"
#include "app/notes/video_note_focus.h"
#include "app/platform/stored_settings.h"
#include "app/store/message_event.h"

namespace kandro::chat::testing {
namespace {

class NotesE2eTest : public ChatE2eWithCarolTest {
 protected:
  void SetUp() override {
    ChatE2eWithCarolTest::SetUp();
    if (HasFatalFailure()) return;
    QSettings().setValue(app::stored::kComposerRecordKind.key, QStringLiteral("voice"));
    // Carol's app state receives, stores and acknowledges.
    state::AppStateOptions stateOptions;
    stateOptions.storage = &carolStorage_;
    stateOptions.notices = &app::AppNotifications::instance();
    stateOptions.settingsFile = dir_.path() + "/carol-settings.ini";
    carolApp_ = std::make_unique<entry::AppViewModelSurface>(*carol_, std::move(stateOptions));

    // Carol's shared player on a hand-driven speaker, with its cache here.
    notes::NoteServices::Deps notesDeps;
    notesDeps.output = std::make_unique<media::testing::HandSpeaker>();
    speaker_ = static_cast<media::testing::HandSpeaker*>(notesDeps.output.get());
    notesDeps.storage = &carolStorage_;
    notesDeps.cacheFolder = dir_.path() + "/carol-cache";
    // The players announce their notes on the app's bus, as in the app.
    notesDeps.notices = &app::AppNotifications::instance();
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
    seams.video = &camera_;
    recorder_ = makeNoteRecorder(*vm_, nullptr, std::move(seams));
  }

  void TearDown() override {
    recorder_.reset();
    carolNotes_.reset();
    carolApp_.reset();
    ChatE2eWithCarolTest::TearDown();
  }

  void beforeCarolConnects() override { carolApp_->start(); }

  // Alice holds the record button for `seconds` of a tone and sends the
  // note: a voice note, or with `kind` "videoNote" the stand-in camera's.
  void recordAndSend(double seconds, const QString& kind = QStringLiteral("voice")) {
    QSettings().setValue(app::stored::kComposerRecordKind.key, kind);
    const QString type = kind == "voice" ? QStringLiteral("voice") : QStringLiteral("video_note");
    recorder_->start();
    ASSERT_TRUE(pumpUntil([&] { return recorder_->phase() == notes::RecorderPhase::recording; }))
        << recorder_->error().toStdString();
    if (kind == "voice")
      mic_->speak(notes::testing::tone(300, static_cast<size_t>(seconds * 48000)));
    clock_ += seconds;
    recorder_->stop();
    ASSERT_TRUE(pumpUntil([&] { return recorder_->phase() == notes::RecorderPhase::preview; }));
    const QString line = QString("✓ media sent: ") + type;
    const int sent = logCount(line);
    recorder_->send("carol");
    ASSERT_TRUE(pumpUntil([&] { return logCount(line) > sent; }));
  }

  // Carol's rows of her chat with alice as the open chat lists them, oldest
  // first: the media rows with their files as the store has them now.
  std::vector<store::UIChatMessage> carolRows() {
    std::vector<store::UIChatMessage> rows;
    auto chat = carolStorage_.chats().chat(std::string("alice"));
    if (!chat) return rows;
    for (const store::MessagePtr& m :
         carolStorage_.messages().messages(chat->id(), std::nullopt, 100)) {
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

  // Carol's app fetches the notes it has not yet downloaded (by itself, or
  // when asked); true once `count` notes are on disk.
  bool fetchCarolsNotes(size_t count) {
    for (const auto& note : carolNotes()) {
      if (!note.localPath) carol_->files().downloadMedia(note.fileId);
    }
    return pumpUntil([&] {
      const auto notes = carolNotes();
      return notes.size() == count &&
             std::all_of(notes.begin(), notes.end(), [](const auto& n) { return n.localPath; });
    });
  }

  // Carol's open chat with alice: its list model, and the screen's chain
  // follower over it.
  struct OpenChat {
    MessageListModel list;
    notes::NoteChainFollower follower;
  };
  std::unique_ptr<OpenChat> openCarolsChat() {
    auto chat = std::make_unique<OpenChat>();
    chat->list.sources().setStorage(&carolStorage_);
    chat->list.setChatViewModel(carol_.get());
    chat->list.setAppViewModel(&carolApp_->viewModel());
    chat->list.setChatId(
        QString::fromStdString(carolStorage_.chats().chat(std::string("alice"))->id().toString()));
    chat->follower.setNotes(carolNotes_.get());
    chat->follower.setRows(&chat->list);
    return chat;
  }

  // The receipts of `status` carol's connections sent for `wireId`.
  bool carolSentReceipt(const std::string& wireId, const std::string& status) {
    for (const store::EventPtr& e : carolStorage_.events().events(store::TargetMessageId{wireId})) {
      if (e->kind() == "receipt" && e->text() == status && e->senderKandroId() == "carol") {
        return true;
      }
    }
    return false;
  }

  notes::testing::FakeVideoCapture camera_;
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
  for (const auto& row : carolStorage_.messages().messages(
           carolStorage_.chats().chat(std::string("alice"))->id(), std::nullopt, 100)) {
    EXPECT_FALSE(row->isOutgoing());
  }
  ASSERT_TRUE(fetchCarolsNotes(2));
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
  const std::unique_ptr<OpenChat> chat = openCarolsChat();
  ASSERT_TRUE(pumpUntil([&] { return chat->list.count() >= 2; }));
  ASSERT_TRUE(pumpUntil([&] {
    speaker_->play(4800);
    return player.fileId().toStdString() == notes[1].fileId && player.isPlaying();
  }));
  ASSERT_TRUE(pumpUntil([&] { return carolSentReceipt(notes[1].fileId, "played"); }));
}

TEST_F(NotesE2eTest, AVideoNotePlaysInItsBubbleWhenTheChainReachesIt) {
  const QString movie = dir_.filePath("round.mp4");
  ASSERT_TRUE(notes::testing::writeVideoNote(movie, 1.0));
  camera_.noteFile = movie;
  signInBoth();
  ASSERT_NO_FATAL_FAILURE(recordAndSend(1.0));
  ASSERT_NO_FATAL_FAILURE(recordAndSend(1.0, QStringLiteral("videoNote")));

  // Carol has both, a voice note and then a video note, on disk.
  ASSERT_TRUE(pumpUntil([&] { return carolNotes().size() == 2u; }));
  ASSERT_TRUE(fetchCarolsNotes(2));
  const auto notes = carolNotes();
  ASSERT_EQ(notes[0].type, "voice");
  ASSERT_EQ(notes[1].type, "video_note");
  EXPECT_EQ(notes[1].sender, "alice");
  const auto videoPath = notes::defaultResolveMediaPath()(notes[1].localPath);
  ASSERT_TRUE(videoPath);
  QFile sentMovie(movie), received(QString::fromStdString(*videoPath));
  ASSERT_TRUE(sentMovie.open(QIODevice::ReadOnly) && received.open(QIODevice::ReadOnly));
  EXPECT_EQ(received.readAll(), sentMovie.readAll()) << "the note arrives as recorded";

  // Carol's open chat, with the video note's bubble on a hand-driven player.
  const std::unique_ptr<OpenChat> chat = openCarolsChat();
  ASSERT_TRUE(pumpUntil([&] { return chat->list.count() >= 2; }));
  notes::testing::HandMedia* media = nullptr;
  notes::VideoNotePlayback::Deps playbackDeps;
  playbackDeps.makeMedia = [&media](const QString& path) {
    auto m = std::make_unique<notes::testing::HandMedia>(path);
    media = m.get();
    return m;
  };
  playbackDeps.voicePlayer = carolNotes_->player();
  notes::VideoNotePlayback playback(std::move(playbackDeps));
  notes::VideoNoteFocus focus(app::AppNotifications::instance());
  notes::VideoNoteBubbleModel bubble(app::AppNotifications::instance());
  bubble.setPlayback(&playback);
  bubble.setChain(carolNotes_->chain());
  bubble.setFocus(&focus);
  bubble.setProperty("fileId", QString::fromStdString(notes[1].fileId));
  bubble.setProperty("localPath", QString::fromStdString(*notes[1].localPath));

  // The voice note plays to its end; the chain asks for the video note,
  // whose bubble plays it from its file and acknowledges it.
  notes::VoicePlayer& player = *carolNotes_->player();
  const auto voicePath = notes::defaultResolveMediaPath()(notes[0].localPath);
  ASSERT_TRUE(voicePath);
  notes::playVoiceNote(notes[0], *voicePath, player);
  ASSERT_TRUE(pumpUntil([&] { return player.isPlaying(); }));
  ASSERT_TRUE(pumpUntil([&] {
    speaker_->play(4800);
    return playback.isPlaying();
  }));
  ASSERT_TRUE(media);
  EXPECT_EQ(media->path.toStdString(), *videoPath);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_TRUE(carolNotes_->chain()->playRequest().isEmpty()) << "the bubble took the request";
  ASSERT_TRUE(pumpUntil([&] { return carolSentReceipt(notes[1].fileId, "played"); }));

  // Its end is announced for the chain, once.
  QStringList finished;
  const QMetaObject::Connection heard =
      QObject::connect(&app::AppNotifications::instance(), &app::AppNotifications::mediaFinished,
                       [&finished](const QString& id) { finished << id; });
  media->end();
  ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty(); }));
  QObject::disconnect(heard);
  EXPECT_EQ(finished, QStringList{QString::fromStdString(notes[1].fileId)});
  EXPECT_FALSE(playback.isPlaying());
}

}  // namespace
}  // namespace kandro::chat::testing
