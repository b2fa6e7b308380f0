#include "app/speech/speech_names.h"

#include "app/speech/language_names.h"

namespace kandro::speech {

QString SpeechNames::languageName(const QString& identifier) {
  return TranscriptSection::languageName(identifier);
}

QStringList SpeechNames::visibleChoices(const QStringList& choices, const QString& query) {
  return TranscriptSection::visibleChoices(choices, query);
}

}  // namespace kandro::speech
