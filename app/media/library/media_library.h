// The saved GIF and sticker library: the user's own copies in
// Media/"gif-saved" and Media/"sticker-saved", listed together with the GIFs
// and stickers received in chats (Media/"gif" and Media/"sticker").
//
// Items are absolute file paths. Identical pictures are recognised by their
// media identity: the first 16 bytes of the SHA-256 of the content, as 32
// lowercase hex digits (the file name when the file cannot be read), so a GIF
// that was received and then saved is listed once and carries one caption.
//
// User settings: "mediaIdentities" (cache of identities, text to text),
// "hiddenGIFs" (identities of removed GIFs, a list of texts), "mediaCaptions"
// (identity to caption). A value of another shape reads as empty and the next
// write replaces it.
//
// The identity cache is keyed by the file's path relative to the media folder
// together with its size and modification time, so two files that share a
// name in different folders never share an identity, and a file rewritten in
// place is hashed again. Only files below the media folder (by whole
// canonical components) are cached.
//
// Thread safety: free functions, safe from any thread. The in-memory identity
// cache and its write-back sit under one process-wide mutex, never held while
// a file is hashed. Hashing reads the whole file: callers on the GUI thread
// use the listings through `MediaLibraryModel`, which runs them on a worker.
// The read-modify-write of "hiddenGIFs" and "mediaCaptions" is not locked
// against other writers; the last write wins.
#pragma once

#include <QString>
#include <QStringList>

namespace kandro::library {

// Media/`name`, created with its parents (a failure is ignored; the path is
// returned all the same).
QString savedMediaFolder(const QString& name);
QString savedGIFFolder();
QString savedStickerFolder();

// Every entry of `folder` (hidden ones and sub-folders included), unsorted;
// nothing when it cannot be listed.
QStringList listMediaFolder(const QString& folder);

// Whether `a` was modified later than `b`; an unreadable date is the distant
// past.
bool newerMedia(const QString& a, const QString& b);
// Stable: equal dates keep their order, unreadable dates sink to the end.
void sortNewestFirst(QStringList& files);

// Saved GIFs newest first, then received GIFs newest first; each picture once
// (the saved copy wins), received GIFs hidden by "hiddenGIFs" left out.
QStringList savedGIFs();
// The saved-sticker entries followed by the received-sticker entries.
QStringList stickerFiles();
// Saved and received stickers interleaved newest first, each picture once.
QStringList savedStickers();

// Copies the file into the saved folder unless a file with the same picture
// is there. True when it is there afterwards; false when the copy failed (a
// different file of that name is saved already, or the source is unreadable).
bool saveGIF(const QString& path);
bool saveSticker(const QString& path);

// Deletes the file when it is a saved GIF and hides its picture from the GIF
// list (received copies stay on disk).
void removeGIF(const QString& path);

QString mediaIdentity(const QString& path);
// Drops cached identities of files that are not in `keep`.
void pruneMediaIdentities(const QStringList& keep);

// The caption of the file's picture, else a caption stored under its bare
// file name by earlier versions, else "".
QString mediaCaption(const QString& path);
// Stores the caption trimmed under the file's identity (blank: removes it) and
// drops an entry under the bare file name.
void setMediaCaption(const QString& caption, const QString& path);
// Two or more letter-only words of 2+ letters from a file-name stem, lower
// case, joined by one space; "" otherwise (a UUID name gives "").
QString captionFromFileName(const QString& stem);
// Gives a file without a caption the one derived from its name.
void ensureMediaCaption(const QString& path);

// The files whose lower-cased stem or caption contains the query trimmed of
// spaces and tabs and lower-cased; all of them for a blank query.
QStringList filterMedia(const QStringList& files, const QString& query);

// Test hook: forgets the in-memory identity cache so the next use loads it
// from the settings again.
void reloadMediaIdentityCache();

}  // namespace kandro::library
