// How the app shows a local file the user opens: in its own preview window
// (pictures, animated GIFs, videos, text), handed to the desktop's default
// program, or neither.
//
// A file comes from other people, so its name proves nothing: the kind is
// judged by its contents. A file whose contents or name say it is a program,
// a script or a desktop launcher is never handed to the desktop (which would
// run it); the preview shows what it is instead.
//
// Thread safety: free functions, safe from any thread.
#pragma once

#include <QString>

namespace kandro::media {

enum class PreviewKind { picture, animation, video, text, external, described };

PreviewKind previewKindOf(const QString& path);

// Whether the desktop may open `path` with its default program.
bool mayOpenExternally(const QString& path);

}  // namespace kandro::media
