// Writes the app's synthesised sound files into the folder named by the one
// argument, "<name>.wav" each.
#include <cstdio>

#include <QDir>
#include <QFile>

#include "app/sounds/sound_synth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kandro_sound_synth FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  for (const QString& name : kandro::sounds::synthesisedSoundNames()) {
    QFile file(folder + QStringLiteral("/") + name + QStringLiteral(".wav"));
    if (!file.open(QIODevice::WriteOnly) || file.write(kandro::sounds::synthesiseWav(name)) < 0) {
      std::fprintf(stderr, "kandro_sound_synth: cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
