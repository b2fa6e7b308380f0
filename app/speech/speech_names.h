// SpeechNames: the language names and the add-language sheet's list for the
// views (QML singleton over language_names.h).
//
// Thread safety: a main-thread object without state of its own.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

namespace kandro::speech {

class SpeechNames : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static QString languageName(const QString& identifier);
  Q_INVOKABLE static QStringList visibleChoices(const QStringList& choices, const QString& query);
};

}  // namespace kandro::speech
