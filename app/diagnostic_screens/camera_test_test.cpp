// The camera test's manager against a fake list of cameras and sessions.
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/diagnostic_screens/diagnostic_camera_preview.h"

namespace kandro::diagnostics {
namespace {

void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct CameraWorld {
  CameraAccess access = CameraAccess::notDetermined;
  std::map<CameraPosition, QByteArray> cameras{{CameraPosition::front, "front-cam"},
                                               {CameraPosition::back, "back-cam"}};
  std::set<QByteArray> refused;  // inputs a session will not take
  std::set<QByteArray> broken;   // inputs that cannot be made
  int sessionsMade = 0;
  std::vector<QByteArray> inputs;  // every input added, in order
};

class FakeSession final : public DiagnosticCameraSession {
 public:
  explicit FakeSession(std::shared_ptr<CameraWorld> world) : world_(std::move(world)) {}
  std::optional<QString> makeInput(const CameraDeviceRef& camera) override {
    if (world_->broken.count(camera.id)) return QStringLiteral("device busy");
    pending_ = camera.id;
    return std::nullopt;
  }
  bool canAddInput() const override { return !world_->refused.count(pending_); }
  void addInput() override { world_->inputs.push_back(pending_); }
  void removeInputs() override {}
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool isRunning() const override { return running_; }
  void setVideoOutput(QObject*) override {}

 private:
  std::shared_ptr<CameraWorld> world_;
  QByteArray pending_;
  bool running_ = false;
};

class FakeSystem final : public DiagnosticCameraSystem {
 public:
  explicit FakeSystem(std::shared_ptr<CameraWorld> world) : world_(std::move(world)) {}
  CameraAccess access() const override { return world_->access; }
  std::optional<CameraDeviceRef> camera(CameraPosition position) const override {
    auto it = world_->cameras.find(position);
    if (it == world_->cameras.end()) return std::nullopt;
    return CameraDeviceRef{it->second, QString::fromLatin1(it->second)};
  }
  std::unique_ptr<DiagnosticCameraSession> makeSession() override {
    ++world_->sessionsMade;
    return std::make_unique<FakeSession>(world_);
  }

 private:
  std::shared_ptr<CameraWorld> world_;
};

class CameraTest : public ::testing::Test {
 protected:
  std::shared_ptr<CameraWorld> world_ = std::make_shared<CameraWorld>();
  DiagnosticCameraPreview preview_{std::make_unique<FakeSystem>(world_)};
};

TEST_F(CameraTest, FirstStartUsesTheFrontCameraAndRunsOnceStarted) {
  EXPECT_TRUE(preview_.start());
  EXPECT_FALSE(preview_.isRunning());  // not before the queued start
  drainEvents();
  EXPECT_TRUE(preview_.isRunning());
  EXPECT_EQ(world_->inputs, std::vector<QByteArray>{"front-cam"});
  EXPECT_EQ(preview_.cameraReadout(), "Front camera · rotation 0°");
  EXPECT_EQ(preview_.sessionGeneration(), 1);

  // Running: a second start changes nothing.
  EXPECT_TRUE(preview_.start());
  drainEvents();
  EXPECT_EQ(world_->sessionsMade, 1);

  // Stopped: the next start builds a new session.
  preview_.stop();
  drainEvents();
  EXPECT_FALSE(preview_.isRunning());
  EXPECT_TRUE(preview_.start());
  drainEvents();
  EXPECT_EQ(world_->sessionsMade, 2);
  EXPECT_EQ(preview_.sessionGeneration(), 2);
}

TEST_F(CameraTest, SwitchingFlipsBetweenTheCameras) {
  // Without a session only the position changes.
  preview_.switchCamera();
  EXPECT_EQ(preview_.position(), CameraPosition::back);
  EXPECT_EQ(world_->sessionsMade, 0);
  preview_.switchCamera();
  EXPECT_EQ(preview_.position(), CameraPosition::front);

  preview_.start();
  drainEvents();
  preview_.switchCamera();
  EXPECT_EQ(preview_.position(), CameraPosition::front);  // not before the switch ran
  drainEvents();
  EXPECT_EQ(preview_.position(), CameraPosition::back);
  EXPECT_TRUE(preview_.isRunning());
  EXPECT_EQ(world_->inputs, (std::vector<QByteArray>{"front-cam", "back-cam"}));
  EXPECT_EQ(preview_.cameraReadout(), "Back camera · rotation 0°");
}

TEST_F(CameraTest, FailuresLeaveALineAndTheStateAsItWas) {
  struct Case {
    const char* name;
    std::function<void(CameraWorld&)> arrange;
    bool switching;  // else a start
    const char* error;
    CameraPosition position;
    bool running;
  };
  const std::vector<Case> cases{
      {"access denied", [](CameraWorld& w) { w.access = CameraAccess::denied; }, false,
       "Camera access denied — go to Settings → Kandro → Camera and enable it",
       CameraPosition::front, false},
      {"no camera at all", [](CameraWorld& w) { w.cameras.clear(); }, false,
       "No camera device available for position front", CameraPosition::front, false},
      {"the input cannot be made", [](CameraWorld& w) { w.broken.insert("front-cam"); }, false,
       "Cannot create camera input: device busy", CameraPosition::front, false},
      {"the session refuses the input", [](CameraWorld& w) { w.refused.insert("front-cam"); },
       false, "Cannot add camera input", CameraPosition::front, false},
      {"no back camera to switch to", [](CameraWorld& w) { w.cameras.erase(CameraPosition::back); },
       true, "No camera available for back", CameraPosition::front, true},
      {"switch input cannot be made", [](CameraWorld& w) { w.broken.insert("back-cam"); }, true,
       "Camera switch failed: device busy", CameraPosition::front, true},
      {"switch refused", [](CameraWorld& w) { w.refused.insert("back-cam"); }, true,
       "Cannot switch to back camera", CameraPosition::front, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = std::make_shared<CameraWorld>();
    DiagnosticCameraPreview preview(std::make_unique<FakeSystem>(world));
    if (c.switching) {
      ASSERT_TRUE(preview.start());
      drainEvents();
      c.arrange(*world);
      preview.switchCamera();
    } else {
      c.arrange(*world);
      EXPECT_FALSE(preview.start());
    }
    drainEvents();
    EXPECT_EQ(preview.previewErrorText(), QString::fromUtf8(c.error));
    EXPECT_EQ(preview.position(), c.position);
    EXPECT_EQ(preview.isRunning(), c.running);
  }
}

TEST_F(CameraTest, TearDownDropsTheSessionAndASuccessfulStartClearsTheError) {
  world_->cameras.erase(CameraPosition::front);
  EXPECT_FALSE(preview_.start());
  EXPECT_EQ(preview_.cameraReadout(), "");
  world_->cameras[CameraPosition::front] = "front-cam";
  EXPECT_TRUE(preview_.start());
  drainEvents();
  EXPECT_FALSE(preview_.previewError().has_value());
  preview_.tearDown();
  drainEvents();
  EXPECT_FALSE(preview_.isRunning());
  EXPECT_FALSE(preview_.hasSession());
  EXPECT_EQ(preview_.sessionGeneration(), 2);
}

}  // namespace
}  // namespace kandro::diagnostics
