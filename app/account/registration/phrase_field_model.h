// `PhraseFieldModel`: what the recovery-phrase field shows below itself: the
// word count of its text (white-space split) and up to three completions of
// the word being typed from the phrase word list.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kandro::account {

class PhraseFieldModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY textChanged)
  Q_PROPERTY(int wordCount READ wordCount NOTIFY textChanged)

 public:
  explicit PhraseFieldModel(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& v);
  QStringList suggestions() const;
  int wordCount() const;
  // The text with `word` taken in place of the piece being typed.
  Q_INVOKABLE QString accept(const QString& word) const;

  // The word list the suggestions come from (tests give their own).
  void setWords(QStringList words) { words_ = std::move(words); }

 signals:
  void textChanged();

 private:
  QString text_;
  QStringList words_;
};

}  // namespace kandro::account
