// The files attached to the message or post being written in one chat
// screen, in the order they will be sent.
//
// Every entry is a copy in the private temporary folder (see draft_files.h),
// so the draft owns its files: removing an entry or discarding the draft
// deletes the entry's file and its temporary original, while files outside
// that folder are never touched. At most `media::kDraftAttachmentLimit`
// entries are held; files beyond the room left are skipped.
//
// Thread safety: a plain value; main thread only (it writes the activity
// log).
#pragma once

#include <vector>

#include <QStringList>
#include <QVariantList>

#include "app/media/prep/draft_files.h"

namespace kandro::chat {

class PostDraft {
 public:
  const std::vector<media::PostDraftFile>& files() const { return files_; }
  bool empty() const { return files_.empty(); }
  int size() const { return static_cast<int>(files_.size()); }
  // How many more entries fit.
  int room() const;

  // Appends what fits of `files`; the rest are removed when temporary.
  void append(std::vector<media::PostDraftFile> files);
  // Files chosen in the media panel: copies of the first `room()` paths.
  void addChosenFiles(const QStringList& paths);
  // Files handed over one by one (the photo picker): each path that fits is
  // copied; one that cannot be copied logs "✗ failed to load picked media
  // item" and leaves its place to the next.
  void addPickedItems(const QStringList& paths);
  // Pasted files, already temporary copies: each is logged as "pasted
  // <neutral name>: <size> B" (-1 when the size cannot be read) and added;
  // the first that does not fit is removed when temporary and ends the
  // paste. The ones after it are left as they are.
  void addPastedFiles(const QStringList& paths);

  // Removes every entry equal to `file` after deleting its temporary file and
  // temporary original; the others keep their order.
  void remove(const media::PostDraftFile& file);
  // The same for the entry at `index`; false when there is none.
  bool removeAt(int index);
  // Moves the entry at `from` to `to`; false when either is out of range.
  bool move(int from, int to);
  // Flips the spoiler of the entry at `index`; false when there is none.
  bool toggleSpoiler(int index);
  // Deletes every entry's temporary file and original and empties the draft.
  void discard();
  // Empties the draft without deleting anything (its files were sent).
  std::vector<media::PostDraftFile> take();
  // Puts `files` in place of the entries, deleting nothing (an edit that
  // cleaned up after itself, such as a crop).
  void replace(std::vector<media::PostDraftFile> files) { files_ = std::move(files); }

  // The entries for the views: {id, url, isVideo, spoiler, canCrop,
  // source}, `source` being the image the thumbnail is drawn from.
  QVariantList toVariantList() const;

 private:
  std::vector<media::PostDraftFile> files_;
};

// Whether a draft entry can be cropped: a picture whose original (or, with
// none, its own file) still exists.
bool canCrop(const media::PostDraftFile& file);

// The draft of a GIF chosen in an editor's picker: a .gif file is a picture;
// a GIF kept as a clip (any other file) goes out as a silent looping video.
media::PostDraftFile gifDraft(const QString& path);

}  // namespace kandro::chat
