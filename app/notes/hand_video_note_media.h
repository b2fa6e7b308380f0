// Test-only: a video note's media player whose time and end the test sets.
#pragma once

#include <QString>

#include "app/notes/video_note_playback.h"

namespace kandro::notes::testing {

// A media player whose time and end the test sets.
class HandMedia final : public VideoNoteMedia {
 public:
  explicit HandMedia(QString path) : path(std::move(path)) {}
  QString path;
  bool playing = false;
  double at = 0;
  double length = 0;
  void play() override { playing = true; }
  void pause() override { playing = false; }
  void seek(double s) override { at = s; }
  double position() const override { return at; }
  double duration() const override { return length; }
  void setVideoSink(QVideoSink*) override {}
  void end() {
    if (onEnd) onEnd();
  }
};

}  // namespace kandro::notes::testing
