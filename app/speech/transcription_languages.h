// TranscriptionLanguages: the user's recognition languages, the languages
// the engine supports, each listed language's readiness and the running
// model downloads. The list is filled once per process from the stored
// choice or the system's preferred languages; a new list is stored as given
// and the languages it drops are released in the engine.
//
// Engine work runs on the transcription centre's worker, in the order it is
// asked for with the centre's own jobs.
//
// Thread safety: a main-thread object; every member is called there.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "app/speech/speech_engine.h"
#include "app/speech/speech_worker.h"

namespace kandro::speech {

class TranscriptionLanguages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the transcription centre")
  Q_PROPERTY(bool available READ available NOTIFY listChanged)
  Q_PROPERTY(QStringList list READ list NOTIFY listChanged)
  Q_PROPERTY(QStringList supported READ supported NOTIFY supportedChanged)
  // Language → "ready", "needsDownload" or "throughApple".
  Q_PROPERTY(QVariantMap readiness READ readinessMap NOTIFY readinessChanged)
  // Language → percent of a running model download.
  Q_PROPERTY(QVariantMap downloads READ downloadsMap NOTIFY downloadsChanged)
  // The most languages kept at once; -1: no limit.
  Q_PROPERTY(int limit READ limit CONSTANT)

 public:
  // `preferredLanguages`: the system's, most preferred first. `worker` must
  // outlive the languages' jobs.
  TranscriptionLanguages(std::shared_ptr<const SpeechEngine> engine,
                         std::function<QStringList()> preferredLanguages, SpeechWorker& worker,
                         QObject* parent = nullptr);

  bool available() const { return !list_.isEmpty(); }
  QStringList list() const { return list_; }
  QStringList supported() const { return supported_; }
  const std::map<QString, LanguageReadiness>& readiness() const { return readiness_; }
  const std::map<QString, int>& downloads() const { return downloads_; }
  int limit() const { return engine_->languageLimit().value_or(-1); }
  QVariantMap readinessMap() const;
  QVariantMap downloadsMap() const;

  // Fills `supported` and `list` once per process; `done` runs when they
  // are in, and at once for every later call (also while the first still
  // runs).
  void prepare(std::function<void()> done = {});
  // Prepares, then refreshes the readiness.
  Q_INVOKABLE void prepareWithReadiness();
  // Replaces the list, releases removed languages and refreshes readiness.
  Q_INVOKABLE void setList(const QStringList& list);
  void refreshReadiness(std::function<void()> done = {});
  Q_INVOKABLE void refresh() { refreshReadiness(); }
  // Fetches a language's model unless a download for it runs already.
  Q_INVOKABLE void download(const QString& language);
  // The languages an add-language choice offers: supported, not listed.
  Q_INVOKABLE QStringList addable() const;

 signals:
  void listChanged();
  void supportedChanged();
  void readinessChanged();
  void downloadsChanged();

 private:
  std::shared_ptr<const SpeechEngine> engine_;
  std::function<QStringList()> preferredLanguages_;
  SpeechWorker& worker_;
  QStringList list_;
  QStringList supported_;
  std::map<QString, LanguageReadiness> readiness_;
  std::map<QString, int> downloads_;
  bool prepared_ = false;
};

}  // namespace kandro::speech
