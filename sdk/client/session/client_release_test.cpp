// Letting go of a client while its transport is handing it a frame: the
// client goes on the thread that let go of it, never on the transport's task,
// whose transport would wait there for that very task to end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

TEST(ClientRelease, LastHandleDroppedDuringAFrameReleasesTheClientOnTheAppsThread) {
  testsupport::RecordingTransport* rec = nullptr;
  auto made = newClientWith({WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()),
                             [](Options& o) { o.AutoResync = false; }},
                            [&rec](const transport::Options&) {
                              auto t = std::make_unique<testsupport::RecordingTransport>();
                              rec = t.get();
                              return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                            });
  ASSERT_TRUE(made.ok());
  std::shared_ptr<Client> client = std::move(*made);

  // Held only by the client's frame hook: it goes when the client goes and
  // names the thread that let the client go.
  struct Witness {
    std::promise<std::thread::id> gone;
    ~Witness() { gone.set_value(std::this_thread::get_id()); }
  };
  auto witness = std::make_shared<Witness>();
  auto goneOn = witness->gone.get_future();
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  client->hooks().onFrame.set([witness, &entered, released](const frame::Frame&) {
    entered.set_value();
    released.wait();
  });
  witness.reset();

  std::thread transportTask([rec] {
    frame::FramePtr f = frame::GetFrame();
    f->Type = frame::FrameHeartbeat;
    rec->deliver(std::move(f));
  });
  ASSERT_EQ(entered.get_future().wait_for(seconds(20)), std::future_status::ready);

  // The app lets go of its only handle while the hook still runs; the client
  // closes its transport at once.
  std::thread app([&client] { client.reset(); });
  const std::thread::id appId = app.get_id();
  EXPECT_TRUE(rec->waitClosed());
  release.set_value();
  transportTask.join();
  app.join();

  ASSERT_EQ(goneOn.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(goneOn.get(), appId);
}

}  // namespace
}  // namespace kandro::client
