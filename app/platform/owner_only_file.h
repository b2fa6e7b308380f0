// Owner-only folders and files: what the app keeps on disk is the user's
// alone, whatever the umask of the process.
//
// A folder made here is mode 0700 and carries a default access list that
// gives the group and others nothing, so every folder and file made in it
// later, by this code or by any library (the chat store and its journal, Qt's
// own files), is 0700 or 0600 from its creation on. Where the file system
// keeps no access lists the folder is still 0700, so nobody else reaches
// what is in it; the start of the app then tightens the modes (app_folders.h).
//
// An atomic write makes a new file beside the target with mode 0600 (named
// after the target with ".tmp" appended), writes and flushes it, renames it
// over the target and flushes the folder, so a crash leaves either the old or
// the new contents, never a mix; on any failure the temporary file is removed
// and the target is left as it was.
//
// A copy or a move keeps the mode of what it copies or moves, so a file of
// the user's (0644) copied or moved into one of these folders would stay
// readable by others: `copyToOwnerOnlyFile` makes its copy 0600 from the
// start, and `keepToOwner` takes the group's and others' rights from a file
// of the app's own before it is moved in.
//
// Thread safety: free functions without state. Two concurrent writes of the
// same path share the temporary name, so callers serialise writes per path.
#pragma once

#include <QByteArray>
#include <QString>

namespace kandro::app {

// Creates `folder` and its missing parents with mode 0700, `folder` itself
// as an owner-only folder (above); true when it exists afterwards. A folder
// that exists already is left as it is.
bool ensureOwnerOnlyFolder(const QString& folder);

// Makes the folder open as `fd` owner-only: mode 0700 and the default access
// list of new entries. False when its mode cannot be set; a file system
// without access lists is no failure.
bool makeFolderOwnerOnly(int fd);

// Replaces `path` with `bytes` as described above, creating its folder when
// missing; true when the new contents are in place.
bool writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& bytes);

// Copies what can be read from `fromFd` (from its current offset) into the
// new file `to`, made with mode 0600; `to` must not exist, and is never
// followed when it is a link. The error text, empty on success; a failed
// copy leaves no file behind.
QString copyFdToOwnerOnlyFile(int fromFd, const QString& to);

// The same from the file at `from` (a link is followed, as a copy does).
bool copyToOwnerOnlyFile(const QString& from, const QString& to);

// A copy of the file at `from` into the new file `to` (same rules as above)
// made with the mode a new file of the user's gets, 0666 less the umask:
// for a copy the user saves into a folder of their own, which must not keep
// the owner-only mode of the app's file it was made from.
bool copyToNewUserFile(const QString& from, const QString& to);

// Takes the group's and others' rights from the regular file at `path`
// (its owner's stay); false when it cannot.
bool keepToOwner(const QString& path);

}  // namespace kandro::app
