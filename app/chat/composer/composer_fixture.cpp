#include "app/chat/composer/composer_fixture.h"

#include <cmath>
#include <numbers>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "app/chat/chat_note_recorder.h"
#include "app/chat/chat_test_support.h"
#include "app/chat/composer/send_key_setting.h"
#include "app/library/emoji_catalogue.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_folders.h"
#include "app/store/chat_store.h"

namespace kandro::chat::testing {

ComposerFixture::ComposerFixture() {
  auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
  if (!ctx.ok()) qFatal("composer fixture: store: %s", ctx.error().message().c_str());
  context_ = *ctx;
  storage_.configure(context_);
  screen_ = std::make_unique<ScreenViewModel>(dir_.path(), storage_);
  NoteRecorderSeams seams;
  seams.makeVoiceInput = [this] {
    auto mic = std::make_unique<media::testing::HandMicrophone>();
    mic_ = mic.get();
    return std::unique_ptr<media::AudioInput>(std::move(mic));
  };
  seams.voiceFolder = dir_.path() + "/voice";
  QDir().mkpath(seams.voiceFolder);
  seams.now = [this] { return clock_; };
  recorder_ = makeNoteRecorder(screen_->vm(), nullptr, std::move(seams));
}

ComposerFixture::~ComposerFixture() {
  if (recorder_) recorder_->cancel();
}

ChatViewModel* ComposerFixture::chatViewModel() { return &screen_->vm(); }
SessionView* ComposerFixture::session() { return &screen_->vm().session(); }

void ComposerFixture::connectAs(const QString& user) { startIssuedSession(screen_->vm(), user); }
void ComposerFixture::disconnect() { sessionOf(screen_->vm()).disconnect(false); }

QStringList ComposerFixture::sentTexts() const {
  QStringList texts;
  for (const auto& client : screen_->clients()) {
    for (const auto& call : client->calls()) {
      // "text|to|text|id"
      const QStringList parts = QString::fromStdString(call).split('|');
      if (parts.size() >= 4 && parts[0] == "text")
        texts << parts.mid(2, parts.size() - 3).join('|');
    }
  }
  return texts;
}

void ComposerFixture::setSendWithReturn(bool on) { sendKey_->setSendWithReturn(on); }

void ComposerFixture::speak(double seconds) {
  const auto count = static_cast<size_t>(seconds * 48000);
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 300.0 *
                                                    static_cast<double>(i) / 48000.0));
  }
  if (mic_) mic_->speak(samples);
  clock_ += seconds;
}

QStringList ComposerFixture::sentMedia() const {
  QStringList payloads;
  for (const auto& client : screen_->clients()) {
    for (const auto& call : client->calls()) {
      // "sendMedia|peer|path|payload"
      const QStringList parts = QString::fromStdString(call).split('|');
      if (parts.size() >= 4 && parts[0] == "sendMedia") payloads << parts.mid(3).join('|');
    }
  }
  return payloads;
}

}  // namespace kandro::chat::testing

namespace kandro::chat::testing {

bool ComposerFixture::emojiCatalogueLoadedAhead() {
  library::EmojiCatalog::loadAhead();
  return library::EmojiCatalog::loaded();
}

QString ComposerFixture::putLibraryFile(const QString& folder, const QString& name) {
  // Pictures of their own per name, so that no two files count as one.
  const QColor tint = QColor::fromHsv(static_cast<int>(qHash(name) % 360), 160, 220);
  QByteArray bytes;
  if (folder.startsWith(QLatin1String("gif"))) {
    std::vector<media::GifFrame> frames;
    for (int i = 0; i < 4; ++i) {
      QImage frame(160, 120, QImage::Format_RGB32);
      frame.fill(tint);
      QPainter painter(&frame);
      painter.setBrush(Qt::white);
      painter.drawEllipse(QPointF(30 + 30 * i, 60), 18, 18);
      frames.push_back({frame, 0.2});
    }
    bytes = media::writeGIF(frames).value_or(QByteArray());
  } else {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(8, 8, 112, 112));
    painter.end();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  const QString path = media::mediaDirectory(folder) + QLatin1Char('/') + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  file.write(bytes);
  return path;
}

}  // namespace kandro::chat::testing
