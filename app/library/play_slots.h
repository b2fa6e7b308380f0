// The side of an avatar frame sheet a view of a given size uses, and the
// play slots that the views of an app share (the app's start makes one and
// gives it to its engine): at most 16 views play sheets at once, the rest
// wait and one of them is retried when a slot frees.
//
// Thread safety: `sheetSide` is pure; `PlaySlots` is main-thread only.
#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QQuickItem>

namespace kandro::library {

inline constexpr int kPlaySlots = 16;
inline constexpr double kNoWindowScale = 2.0;

// 96, 132, 216 or 300 pixels for a square view (sides within one point) of
// at most 300 pixels at `scale`; 0 for playback of the GIF as it is.
int sheetSide(double width, double height, double scale);

class PlaySlots {
 public:
  // Whether `item` may play a sheet; a refused one waits.
  bool acquire(QQuickItem* item);
  // Frees `item`'s slot (or its place among the waiting); one waiting item,
  // if any, is handed to `retry`.
  void release(QQuickItem* item);
  bool playing(QQuickItem* item) const;
  bool waiting(QQuickItem* item) const;
  int playingCount() const;

  // What a freed slot does with a waiting item (the view's own retry).
  std::function<void(QQuickItem*)> retry;

 private:
  void prune();

  std::vector<QPointer<QQuickItem>> playing_;
  std::vector<QPointer<QQuickItem>> waiting_;
};

}  // namespace kandro::library
