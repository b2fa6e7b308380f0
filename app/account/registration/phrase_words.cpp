#include "app/account/registration/phrase_words.h"

namespace kandro::account {
namespace {

constexpr int kPhraseWords = 8;
constexpr int kSuggestions = 3;

QStringList blankPieces(const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); }

}  // namespace

QStringList whitespaceWords(const QString& text) {
  QStringList out;
  QString word;
  for (QChar c : text) {
    if (c.isSpace()) {
      if (!word.isEmpty()) out << word;
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) out << word;
  return out;
}

QString normalizedPhrase(const QString& text) {
  return whitespaceWords(text.toLower()).join(u' ').normalized(QString::NormalizationForm_C);
}

bool phrasesMatch(const QString& typed, const QString& phrase) {
  return normalizedPhrase(typed) == normalizedPhrase(phrase);
}

QString currentPartialWord(const QString& text) {
  if (text.endsWith(u' ')) return {};
  const QStringList pieces = blankPieces(text);
  return pieces.isEmpty() ? QString() : pieces.back();
}

QStringList phraseSuggestions(const QString& text, const QStringList& words) {
  const QString fragment = currentPartialWord(text).toLower();
  QStringList out;
  if (fragment.size() < 2) return out;
  for (const QString& word : words) {
    if (word.startsWith(fragment) && word != fragment) {
      out << word;
      if (out.size() == kSuggestions) break;
    }
  }
  return out;
}

QString acceptSuggestion(const QString& text, const QString& word) {
  QStringList pieces = blankPieces(text);
  if (!pieces.isEmpty()) pieces.removeLast();
  pieces << word;
  QString out = pieces.join(u' ');
  if (pieces.size() < kPhraseWords) out += u' ';
  return out;
}

}  // namespace kandro::account
