// The app's private folder for short-lived copies: picked, dropped and pasted
// files before they are prepared or sent.
//
// It is `kandro` inside the user's runtime folder ($XDG_RUNTIME_DIR, else the
// per-user fallback Qt makes), created owner-only (0700) and refused when it
// is not a real folder of this user, so that other users of the machine can
// neither read the copies nor plant files or links in their place. Copies are
// named by fresh random UUIDs, never by a name from outside.
//
// Thread safety: free functions over the file system, safe from any thread.
#pragma once

#include <chrono>

#include <QString>

namespace kandro::media {

// The folder's absolute path, created when missing; empty when it cannot be
// made safely (every later write into it then fails).
QString privateTempFolder();

// A fresh path in the folder: an upper-case UUID text, ".", `extension`
// (nothing appended when it is empty). Empty when the folder is unusable.
QString newPrivateTempPath(const QString& extension);

// Removes the folder's entries last changed more than `age` ago. Run at start:
// a copy that outlived its send is left over from an earlier run, while a
// second running instance's fresh copies are kept.
void sweepPrivateTempFolder(std::chrono::seconds age);

}  // namespace kandro::media
