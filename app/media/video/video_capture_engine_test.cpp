#include "app/media/video/video_capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

#include "app/media/video/video_capture_test_support.h"
#include "app/media/video/video_test_support.h"
#include "internal/concurrency/clock.h"

namespace kandro::media {
namespace {

using State = VideoCaptureEngine::State;
using Kind = State::Kind;
using testing::ScriptedPort;
using testing::ScriptedSource;

constexpr int64_t kT0 = 5'000'000;  // the camera's first presentation time, µs

int64_t at(double seconds) { return kT0 + static_cast<int64_t>(seconds * 1e6); }

class VideoCaptureEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VideoCaptureEngine::Deps deps;
    deps.source = &source;
    deps.table = &table;
    deps.preferredCamera = [this] {
      std::lock_guard lk(mu);
      return camera;
    };
    deps.ownerQueue = [this](std::function<void()> task) {
      std::lock_guard lk(mu);
      ownerTasks.push_back(std::move(task));
    };
    deps.clock = &clock;
    engine = std::make_unique<VideoCaptureEngine>(std::move(deps));
    engine->logHandler = [this](const std::string& line) {
      std::lock_guard lk(mu);
      logs.push_back(line);
    };
    engine->onStateChanged = [this](const State& s) { states.push_back(s); };
    engine->onCameraAttached = [this](const std::string& id) { cameras.push_back(id); };
    engine->onCameraMissing = [this] { cameras.push_back("none"); };
  }

  void TearDown() override { engine.reset(); }

  // One camera frame at `ptsUs`, then everything it set off.
  void frame(int64_t ptsUs, int w = 320, int h = 240, uint32_t counter = 1) {
    engine->waitIdle();  // the camera runs once the session work queued before has run
    source.deliver({std::make_shared<I420Frame>(testing::syntheticFrame(w, h, counter)), ptsUs});
    engine->waitIdle();
  }

  void drainOwner() {
    engine->waitIdle();
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lk(mu);
      tasks.swap(ownerTasks);
    }
    for (auto& t : tasks) t();
  }

  std::vector<std::string> takeLogs() {
    engine->waitIdle();
    std::lock_guard lk(mu);
    return std::exchange(logs, {});
  }

  bool logged(const std::vector<std::string>& lines, const std::string& message) {
    return std::find(lines.begin(), lines.end(), "[VideoCaptureEngine] " + message) != lines.end();
  }

  size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.find(part) != std::string::npos;
    }));
  }

  std::vector<bool> keyframesSent() {
    std::vector<bool> keys;
    for (const auto& s : port->takeSent()) keys.push_back(s.keyframe);
    return keys;
  }

  std::mutex mu;
  concurrency::ManualClock clock;
  ScriptedSource source;
  testing::RungTable table;
  std::optional<CameraDevice> camera =
      CameraDevice{"cam-1", {CameraFormat{320, 240, {30.0}}, CameraFormat{1280, 720, {30.0}}}};
  std::deque<std::function<void()>> ownerTasks;
  std::vector<std::string> logs;
  std::vector<State> states;
  std::vector<std::string> cameras;
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
  std::unique_ptr<VideoCaptureEngine> engine;
};

const VideoConfig kSmall{320, 240, 20, 30.0, 250000};
const VideoConfig kHD{1280, 720, 20, 30.0, 2000000};

TEST_F(VideoCaptureEngineTest, CapturesEncodesAndSendsUntilStopped) {
  engine->start(7, port, kSmall);
  auto lines = takeLogs();
  EXPECT_TRUE(logged(lines,
                     "video starts: camera 320x240 @20, ceiling 250000 bps, opens within 320x240 "
                     "at 250000 bps"));
  EXPECT_TRUE(logged(lines, "activeFormat 320x240 @20fps"));
  EXPECT_EQ(port->ranges, (std::vector<ScriptedPort::Range>{{60000, 250000, 250000}}));
  drainOwner();
  EXPECT_EQ(states, (std::vector<State>{{Kind::capturing, 7}}));
  EXPECT_EQ(cameras, (std::vector<std::string>{"cam-1"}));
  EXPECT_TRUE(source.isRunning());

  frame(at(0));
  frame(at(0.05));
  frame(at(1.5));
  frame(at(4294967.296 + 0.005));  // 2^32 ms + 5 ms after the first frame
  auto sent = port->takeSent();
  ASSERT_EQ(sent.size(), 4u);
  const std::array<uint32_t, 4> stamps{0, 50, 1500, 5};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].streamID, 7u);
    EXPECT_EQ(sent[i].ptsMs, stamps[i]);
    EXPECT_EQ(sent[i].keyframe, i == 0);
  }
  lines = takeLogs();
  EXPECT_TRUE(logged(lines, "encoder set to 320x240 at 250000 bps, camera frame 320x240"));
  EXPECT_EQ(countContaining(lines, "encoder set to"), 1u);

  SCOPED_TRACE("paused: the camera stops and late output is not sent");
  engine->pause();
  engine->pause();
  EXPECT_EQ(engine->state(), (State{Kind::paused, 7}));
  frame(at(5));
  EXPECT_TRUE(port->takeSent().empty());
  EXPECT_FALSE(source.isRunning());

  SCOPED_TRACE("stopped: idle, the camera released, nothing sent");
  engine->stop();
  engine->resume();  // not paused any more: nothing
  drainOwner();
  EXPECT_EQ(engine->state(), State{});
  EXPECT_FALSE(source.isRunning());
  EXPECT_FALSE(source.hasFrameSink());
  EXPECT_FALSE(source.attached.has_value());
  EXPECT_EQ(engine->baseConfig(), VideoConfig{});
  EXPECT_EQ(states, (std::vector<State>{{Kind::capturing, 7}, {Kind::paused, 7}, {Kind::idle, 0}}));
  frame(at(6));
  EXPECT_TRUE(port->takeSent().empty());

  SCOPED_TRACE("a new start counts from its own first frame");
  engine->start(8, port, kSmall);
  frame(at(20));
  frame(at(20.1));
  sent = port->takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ptsMs, 0u);
  EXPECT_EQ(sent[1].ptsMs, 100u);
  EXPECT_EQ(sent[1].streamID, 8u);
}

TEST_F(VideoCaptureEngineTest, FramesInTheCameraLayoutAreSizedByTheCamera) {
  // A 1280 by 720 camera frame not yet converted: the encoder is set from
  // the camera's size, as for an I420 frame, and every frame is sent.
  engine->start(7, port, kSmall);
  for (int i = 0; i < 3; ++i) {
    engine->waitIdle();
    source.deliver({std::make_shared<const testing::SemiPlanarPicture>(
                        testing::syntheticFrame(1280, 720, static_cast<uint32_t>(i))),
                    at(0.05 * i)});
    engine->waitIdle();
  }
  EXPECT_EQ(keyframesSent(), (std::vector<bool>{true, false, false}));
  const auto lines = takeLogs();
  EXPECT_TRUE(logged(lines, "encoder set to 368x206 at 250000 bps, camera frame 1280x720"));
  EXPECT_EQ(countContaining(lines, "encoder set to"), 1u);
}

TEST_F(VideoCaptureEngineTest, StartWhileCapturingStartsAfresh) {
  engine->start(1, port, kSmall);
  frame(at(0));
  engine->start(2, port, kSmall);
  drainOwner();
  EXPECT_EQ(states,
            (std::vector<State>{{Kind::capturing, 1}, {Kind::idle, 0}, {Kind::capturing, 2}}));
  frame(at(3));
  const auto sent = port->takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].ptsMs, 0u);  // no base time carried over
  EXPECT_TRUE(sent[1].keyframe);
}

// A start and a resume each send a keyframe at once and ask for two more
// later: the peer may not be taking the stream's media yet when the first
// goes out (a callee's camera starts before the caller has joined).
TEST_F(VideoCaptureEngineTest, StartAndResumeAskForKeyframesAtOnceAndLater) {
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "start");
    engine->start(3, port, kSmall);
    std::vector<bool> expected;
    if (resume) {
      frame(at(0));
      frame(at(0.05));
      // Well past the start's own requests.
      clock.advance(std::chrono::seconds(3));
      frame(at(3));
      engine->pause();
      engine->resume();
      expected = {true, false, true};
    }
    engine->waitIdle();
    // Seconds after the start or the resume at which a frame is captured,
    // and whether it goes out as a keyframe.
    const std::array<std::pair<double, bool>, 6> script{
        {{0.0, true}, {0.25, false}, {0.5, true}, {1.0, false}, {1.5, true}, {2.0, false}}};
    double now = 0;
    for (const auto& [when, key] : script) {
      clock.advance(std::chrono::duration_cast<concurrency::Duration>(
          std::chrono::duration<double>(when - now)));
      now = when;
      engine->waitIdle();
      frame(at(10 + when));
      expected.push_back(key);
    }
    EXPECT_EQ(keyframesSent(), expected);
    if (resume) {
      // The resume cleared the encoder size, so the first frame rebuilt it.
      EXPECT_EQ(countContaining(takeLogs(), "encoder set to"), 2u);
    }
    engine->stop();
    takeLogs();
  }
}

TEST_F(VideoCaptureEngineTest, SendResults) {
  engine->start(4, port, kSmall);
  // Past the keyframes the start asks for on its own.
  engine->waitIdle();
  clock.advance(std::chrono::seconds(2));
  port->codes = {0, 2, 2, 3, -3, -1, 7, 0};
  frame(at(0));     // 0
  frame(at(0.05));  // 2 at 0 s: a keyframe is asked for
  clock.advance(std::chrono::milliseconds(200));
  frame(at(0.1));  // 2 at 0.2 s: too soon
  clock.advance(std::chrono::milliseconds(400));
  frame(at(0.15));  // 3 at 0.6 s: asked again
  const int readsBefore = port->targetReads;
  frame(at(0.2));  // −3: too large, the next frame polls at once
  EXPECT_EQ(port->targetReads, readsBefore);
  frame(at(0.25));  // −1
  EXPECT_EQ(port->targetReads, readsBefore + 1);
  frame(at(0.3));  // 7
  frame(at(0.35));
  EXPECT_EQ(keyframesSent(),
            (std::vector<bool>{true, false, true, false, true, false, false, false}));
  const auto lines = takeLogs();
  EXPECT_EQ(countContaining(lines, "was too large to send (keyframe true)"), 1u);
  EXPECT_TRUE(logged(lines, "sendVideoFrame failed, code -1"));
  EXPECT_TRUE(logged(lines, "sendVideoFrame failed, code 7"));
}

TEST_F(VideoCaptureEngineTest, TargetPollAppliesBitrateRungDivisorAndPause) {
  engine->start(5, port, kHD);
  EXPECT_EQ(port->ranges, (std::vector<ScriptedPort::Range>{{60000, 2000000, 2000000}}));
  port->setTarget({300000, 1, false, 2});
  frame(at(0), 1280, 720);
  auto lines = takeLogs();
  EXPECT_TRUE(logged(lines, "size 1280x720 -> 640x480 at 300000 bps"));
  EXPECT_TRUE(logged(lines, "encoder set to 738x414 at 300000 bps, camera frame 1280x720"));
  EXPECT_EQ(engine->encoderConfig(), (VideoConfig{738, 414, 20, 30.0, 300000}));

  SCOPED_TRACE("the same rung again: no line, no rebuild");
  frame(at(1.0), 1280, 720);
  lines = takeLogs();
  EXPECT_EQ(countContaining(lines, "size "), 0u);
  EXPECT_EQ(countContaining(lines, "encoder set to"), 0u);

  SCOPED_TRACE("no rung: back to the camera's size at the regulated bitrate");
  port->setTarget({500000, 1, false, std::nullopt});
  frame(at(2.0), 1280, 720);
  lines = takeLogs();
  EXPECT_TRUE(logged(lines, "size 640x480 -> 1280x720 at 500000 bps"));
  EXPECT_TRUE(logged(lines, "encoder set to 1280x720 at 500000 bps, camera frame 1280x720"));
  port->takeSent();

  SCOPED_TRACE("divisor 3: one frame in three");
  port->setTarget({500000, 3, false, std::nullopt});
  for (int i = 0; i < 6; ++i) frame(at(3.0 + i * 0.05), 1280, 720);
  EXPECT_EQ(port->takeSent().size(), 2u);

  SCOPED_TRACE("paused: every frame dropped; unpaused: one keyframe");
  port->setTarget({500000, 1, true, std::nullopt});
  for (int i = 0; i < 4; ++i) frame(at(4.0 + i * 0.05), 1280, 720);
  EXPECT_TRUE(port->takeSent().empty());
  port->setTarget({500000, 1, false, std::nullopt});
  frame(at(5.0), 1280, 720);
  frame(at(5.05), 1280, 720);
  EXPECT_EQ(keyframesSent(), (std::vector<bool>{true, false}));

  SCOPED_TRACE("a target without bitrate changes nothing");
  port->setTarget({0, 5, true, std::nullopt});
  for (int i = 0; i < 3; ++i) frame(at(6.0 + i * 0.05), 1280, 720);
  EXPECT_EQ(port->takeSent().size(), 3u);
}

TEST_F(VideoCaptureEngineTest, LadderOpening) {
  struct Case {
    const char* name;
    bool withClient;
    VideoTarget target;
    VideoCaptureEngine::LadderOpening want;
  };
  const std::array cases{
      Case{"no client", false, {300000, 1, false, 2}, {1280, 720, 2000000, std::nullopt, 0}},
      Case{"bitrate 0: no rung, the camera's ceiling",
           true,
           {0, 1, false, std::nullopt},
           {1280, 720, 2000000, std::nullopt, 0}},
      Case{
          "a rung and a lower bitrate", true, {300000, 1, false, 2}, {640, 480, 300000, 2, 300000}},
      Case{"a bitrate above the ceiling",
           true,
           {3000000, 1, false, 0},
           {1280, 720, 2000000, 0, 3000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = std::make_shared<ScriptedPort>();
    p->setTarget(c.target);
    const auto got = engine->openLadder(c.withClient ? p : nullptr, kHD);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.bitrate, c.want.bitrate);
    EXPECT_EQ(got.rung, c.want.rung);
    EXPECT_EQ(got.targetBitrate, c.want.targetBitrate);
    EXPECT_EQ(p->ranges.size(), c.withClient ? 1u : 0u);
  }

  SCOPED_TRACE("started without a client: encoded, never sent, never polled");
  engine->start(6, nullptr, kHD);
  EXPECT_EQ(engine->baseConfig(), kHD);
  frame(at(0), 320, 240);
  EXPECT_EQ(engine->encoderConfig(), (VideoConfig{320, 240, 20, 30.0, 2000000}));
  EXPECT_EQ(port->targetReads, 0);
}

TEST_F(VideoCaptureEngineTest, CameraProblemsAndIgnoredCalls) {
  engine->pause();
  engine->resume();
  engine->switchCamera(CameraPosition::unspecified);
  drainOwner();
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(engine->currentPosition(), CameraPosition::front);
  EXPECT_EQ(source.attaches, 0);

  {
    SCOPED_TRACE("no camera: the default config and the line");
    std::lock_guard lk(mu);
    camera.reset();
  }
  engine->start(1, port);
  EXPECT_EQ(engine->cameraConfig(), VideoConfig{});
  EXPECT_TRUE(logged(takeLogs(), "No camera available for position front"));
  drainOwner();
  EXPECT_EQ(cameras, std::vector<std::string>{"none"}) << "the call hears that it has none";
  engine->stop();

  {
    SCOPED_TRACE("a camera without a fitting format, then one that cannot be locked");
    std::lock_guard lk(mu);
    camera = CameraDevice{"cam-2", {CameraFormat{640, 480, {30.0}}, CameraFormat{1280, 720, {30}}}};
  }
  engine->start(2, port, VideoConfig{1920, 1080, 20, 30.0, 2000000});
  EXPECT_TRUE(logged(takeLogs(), "no matching activeFormat for 1920x1080"));
  engine->stop();
  source.lockFailure = "device busy";
  engine->start(3, port);
  EXPECT_EQ(engine->cameraConfig(), kHD);
  EXPECT_TRUE(logged(takeLogs(), "failed to set activeFormat: device busy"));

  SCOPED_TRACE("switching to the back camera re-attaches and asks for a keyframe");
  source.lockFailure.reset();
  frame(at(0), 1280, 720);
  frame(at(0.05), 1280, 720);
  const int attaches = source.attaches;
  engine->switchCamera(CameraPosition::back);
  frame(at(0.1), 1280, 720);
  EXPECT_EQ(engine->currentPosition(), CameraPosition::back);
  EXPECT_EQ(source.attaches, attaches + 1);
  EXPECT_EQ(keyframesSent(), (std::vector<bool>{true, false, true}));
  drainOwner();
  cameras.clear();
  source.refuseAttach = true;
  engine->switchCamera(CameraPosition::front);
  EXPECT_TRUE(logged(takeLogs(), "No camera available for position front"));
  drainOwner();
  EXPECT_EQ(cameras, std::vector<std::string>{"none"}) << "a camera that does not open is none";
}

}  // namespace
}  // namespace kandro::media
