// Recovery-phrase text rules shared by the phrase screens: counting and
// comparing phrases, and the word suggestions of the phrase field.
//
// Two splits are used on purpose: owners count words with the white-space
// split (any Unicode white space), while the suggestions work on pieces cut
// at blanks only, so a word after a tab or line break gets no suggestions.
//
// Thread safety: pure functions, any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kandro::account {

// The text cut at every white-space character, empty pieces dropped.
QStringList whitespaceWords(const QString& text);
// Lower-cased, cut at white space and joined with single blanks.
QString normalizedPhrase(const QString& text);
// Whether two phrases are the same words in the same order (case and white
// space aside; canonically equivalent texts are equal).
bool phrasesMatch(const QString& typed, const QString& phrase);

// The piece being typed: empty when the text ends with a blank, else the
// last piece of the blank split.
QString currentPartialWord(const QString& text);
// Up to three list words that begin with the lower-cased piece being typed
// and are longer than it; none for a piece of fewer than two characters.
QStringList phraseSuggestions(const QString& text, const QStringList& words);
// The text with its last piece replaced by `word`, pieces joined by single
// blanks, and a blank added while fewer than 8 words stand.
QString acceptSuggestion(const QString& text, const QString& word);

}  // namespace kandro::account
