// A sound output for tests: records every sound started and whether it is
// still playing; a name set in `missing` fails like a missing file.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "app/sounds/sound_output.h"

namespace kandro::sounds::testing {

struct Played {
  QString resource;
  double volume = 0;
  bool loop = false;
  bool playing = true;
};

class FakeSoundOutput : public SoundOutput {
 public:
  explicit FakeSoundOutput(std::shared_ptr<std::vector<Played>> log) : log_(std::move(log)) {}

  std::unique_ptr<PlayingSound> play(const QString& resource, double volume, bool loop) override {
    if (resource == missing) {
      return nullptr;
    }
    log_->push_back({resource, volume, loop, true});
    return std::make_unique<Sound>(log_, log_->size() - 1);
  }

  QString missing;

 private:
  struct Sound : PlayingSound {
    Sound(std::shared_ptr<std::vector<Played>> log, size_t i) : log(std::move(log)), index(i) {}
    ~Sound() override { (*log)[index].playing = false; }
    std::shared_ptr<std::vector<Played>> log;
    size_t index;
  };
  std::shared_ptr<std::vector<Played>> log_;
};

}  // namespace kandro::sounds::testing
