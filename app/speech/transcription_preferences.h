// The recognition languages of the user and of each chat: which supported
// language best stands for a language the system names, the list on first
// use, and the language remembered per chat.
//
// Two keys of the user settings hold them: "transcriptionLanguages", the
// user's list in order (a JSON array of strings, stored exactly as set,
// duplicates and an empty list included), and "transcriptionChatLanguage",
// a JSON object from chat id (peer or room id) to language. Entries of the
// second are only ever overwritten.
//
// Language identifiers are BCP-47 tags ("de-DE"); a request may also use
// "_" between its parts ("de_DE").
//
// Thread safety: stateless functions; each opens its own settings handle.
// The transcription centre calls them on the main thread.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace kandro::speech {

namespace TranscriptionPreferences {

// The supported language that best stands for `identifier`: of the supported
// ones sharing its language code (sorted by plain string order), the first
// ending in its region, else the first made of the code twice ("de-DE"),
// else the first. Nothing without a language code or a candidate.
std::optional<QString> bestLanguage(const QString& identifier, const QStringList& supported);
// The stored list, exactly as stored; without one, the best language of each
// preferred identifier in order, each once (nothing is stored here).
QStringList languages(const QStringList& supported, const QStringList& preferred);
std::optional<QString> chatLanguage(const QString& chat);
void setChatLanguage(const QString& language, const QString& chat);
// `list` with the chat's remembered language first, when the list holds it.
QStringList languagesForChat(const QStringList& list, const QString& chat);

// Stores the user's list (the centre's `setLanguages`).
void storeLanguages(const QStringList& list);

}  // namespace TranscriptionPreferences

}  // namespace kandro::speech
