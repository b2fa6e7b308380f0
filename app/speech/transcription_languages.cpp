#include "app/speech/transcription_languages.h"

#include <algorithm>

#include "app/speech/progress_percent.h"
#include "app/speech/transcription_preferences.h"

namespace kandro::speech {

namespace {

const char* readinessName(LanguageReadiness r) {
  switch (r) {
    case LanguageReadiness::ready:
      return "ready";
    case LanguageReadiness::needsDownload:
      return "needsDownload";
    case LanguageReadiness::throughApple:
      return "throughApple";
  }
  return "needsDownload";
}

}  // namespace

TranscriptionLanguages::TranscriptionLanguages(std::shared_ptr<const SpeechEngine> engine,
                                               std::function<QStringList()> preferredLanguages,
                                               SpeechWorker& worker, QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      preferredLanguages_(std::move(preferredLanguages)),
      worker_(worker) {}

void TranscriptionLanguages::prepare(std::function<void()> done) {
  if (prepared_) {
    if (done) done();
    return;
  }
  prepared_ = true;
  auto engine = engine_;
  worker_.run<std::vector<std::string>>(
      this, [engine] { return engine->supportedLocales(); },
      [this, done = std::move(done)](std::vector<std::string> locales) {
        QStringList supported;
        for (const std::string& l : locales) supported.append(QString::fromStdString(l));
        QStringList sorted = supported;
        std::sort(sorted.begin(), sorted.end());
        supported_ = sorted;
        list_ = TranscriptionPreferences::languages(supported, preferredLanguages_());
        emit supportedChanged();
        emit listChanged();
        if (done) done();
      });
}

void TranscriptionLanguages::prepareWithReadiness() {
  prepare([this] { refreshReadiness(); });
}

void TranscriptionLanguages::setList(const QStringList& list) {
  QStringList removed;
  for (const QString& l : list_) {
    if (!list.contains(l) && !removed.contains(l)) removed.append(l);
  }
  TranscriptionPreferences::storeLanguages(list);
  list_ = list;
  emit listChanged();
  auto engine = engine_;
  worker_.run<bool>(
      this,
      [engine, removed] {
        for (const QString& l : removed) engine->release(l.toStdString());
        return true;
      },
      [this](bool) { refreshReadiness(); });
}

void TranscriptionLanguages::refreshReadiness(std::function<void()> done) {
  const QStringList list = list_;
  auto engine = engine_;
  worker_.run<std::map<QString, LanguageReadiness>>(
      this,
      [engine, list] {
        std::map<QString, LanguageReadiness> answers;
        for (const QString& l : list) answers[l] = engine->readiness(l.toStdString());
        return answers;
      },
      [this, done = std::move(done)](std::map<QString, LanguageReadiness> answers) {
        readiness_ = std::move(answers);
        emit readinessChanged();
        if (done) done();
      });
}

void TranscriptionLanguages::download(const QString& language) {
  if (downloads_.count(language) > 0) return;
  downloads_[language] = 0;
  emit downloadsChanged();
  auto engine = engine_;
  QPointer<TranscriptionLanguages> self(this);
  SpeechProgress progress = [self, language](double fraction) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, language, fraction] {
          auto it = self->downloads_.find(language);
          if (it == self->downloads_.end()) return;
          it->second = std::min(percentOf(fraction), 100);
          emit self->downloadsChanged();
        },
        Qt::QueuedConnection);
  };
  worker_.run<bool>(
      this,
      [engine, language, progress] {
        // A failed download leaves no trace but the refreshed readiness.
        return engine->download(language.toStdString(), progress).ok();
      },
      [this, language](bool) {
        downloads_.erase(language);
        emit downloadsChanged();
        refreshReadiness();
      });
}

QStringList TranscriptionLanguages::addable() const {
  QStringList out;
  for (const QString& s : supported_) {
    if (!list_.contains(s)) out.append(s);
  }
  return out;
}

QVariantMap TranscriptionLanguages::readinessMap() const {
  QVariantMap m;
  for (const auto& [language, r] : readiness_)
    m.insert(language, QString::fromLatin1(readinessName(r)));
  return m;
}

QVariantMap TranscriptionLanguages::downloadsMap() const {
  QVariantMap m;
  for (const auto& [language, percent] : downloads_) m.insert(language, percent);
  return m;
}

}  // namespace kandro::speech
