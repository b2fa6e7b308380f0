#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include "app/sounds/sound_output.h"

namespace kandro::sounds {

namespace {

class QtPlayingSound : public PlayingSound {
 public:
  explicit QtPlayingSound(std::unique_ptr<QSoundEffect> effect) : effect_(std::move(effect)) {}
  ~QtPlayingSound() override { effect_->stop(); }

 private:
  std::unique_ptr<QSoundEffect> effect_;
};

class QtSoundOutput : public SoundOutput {
 public:
  std::unique_ptr<PlayingSound> play(const QString& resource, double volume, bool loop) override {
    const QString path = QStringLiteral(":/kandro/sounds/") + resource + QStringLiteral(".wav");
    if (!QFile::exists(path)) {
      return nullptr;
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl(QStringLiteral("qrc") + path));
    effect->setVolume(static_cast<float>(volume));
    effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    // The sound starts once loaded; a file that fails to load stays silent.
    QSoundEffect* raw = effect.get();
    if (raw->isLoaded()) {
      raw->play();
    } else {
      QObject::connect(raw, &QSoundEffect::statusChanged, raw, [raw] {
        if (raw->status() == QSoundEffect::Ready) {
          raw->play();
        }
      });
    }
    return std::make_unique<QtPlayingSound>(std::move(effect));
  }
};

}  // namespace

std::unique_ptr<SoundOutput> makeQtSoundOutput() { return std::make_unique<QtSoundOutput>(); }

}  // namespace kandro::sounds
