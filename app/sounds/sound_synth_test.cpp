#include "app/sounds/sound_synth.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "app/sounds/sound_catalog.h"

namespace kandro::sounds {
namespace {

// Every file a choice or the ringback names is shipped in the resources as
// a 48 kHz 16-bit mono PCM WAV with audible samples.
TEST(SoundSynthTest, EveryShippedSoundIsAnAudibleWav) {
  QStringList wanted{QString::fromLatin1(kRingbackResource)};
  for (int i = 0; i < kSoundChoiceCount; ++i) {
    if (auto name = resourceName(soundChoiceAt(i))) wanted << *name;
  }
  EXPECT_EQ(wanted.size(), 19);
  for (const QString& name : wanted) {
    SCOPED_TRACE(name.toStdString());
    QFile file(QStringLiteral(":/kandro/sounds/") + name + QStringLiteral(".wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    EXPECT_EQ(wav, synthesiseWav(name));
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 48000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
    qint16 peak = 0;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2) {
      peak = std::max<qint16>(peak, std::abs(qFromLittleEndian<qint16>(wav.constData() + i)));
    }
    EXPECT_GT(peak, 3000);
  }
  EXPECT_TRUE(synthesiseWav("no_such_sound").isEmpty());
}

}  // namespace
}  // namespace kandro::sounds
