// libFuzzer target over the client's handling of what a server sends: the
// input is a run of whole frames (12-byte header, then the payload), each
// handed to the dispatch of a client whose session is open (its transport is
// a stand-in that answers AUTH with a HELLO announcing groups and a ROUTE).
// Listeners are set so that the frames reach as far as they would in an app,
// the group ones included. Nothing may crash, hang or read out of bounds.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/sdk/client/client_dispatch_fuzz -max_len=262144 sdk/client/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace {

using namespace kandro;

// Answers AUTH with a HELLO and a ROUTE at once; writes go nowhere.
class LoopTransport final : public transport::Transport {
 public:
  Status Close() override { return okStatus(); }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler h) override {
    std::lock_guard lk(mu_);
    onFrame_ = std::move(h);
  }
  void OnMediaFrame(transport::FrameHandler h) override {
    std::lock_guard lk(mu_);
    onMedia_ = std::move(h);
  }
  Status SendFrame(const frame::Frame& f) override {
    if (f.Type == frame::FrameAuth) {
      frame::FramePtr hello = frame::GetFrame();
      hello->Type = frame::FrameHello;
      hello->Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"features":["groups"]})"));
      deliver(std::move(hello));
      frame::FramePtr route = frame::GetFrame();
      route->Type = frame::FrameRoute;
      route->Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"peerId":"alice"})"));
      deliver(std::move(route));
    }
    return okStatus();
  }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }

  void deliver(frame::FramePtr f) {
    transport::FrameHandler h;
    {
      std::lock_guard lk(mu_);
      h = (f->Type == frame::FrameAudio || f->Type == frame::FrameVideo) ? onMedia_ : onFrame_;
    }
    if (h) h(std::move(f));
  }

 private:
  std::mutex mu_;
  transport::FrameHandler onFrame_, onMedia_;
};

void listen(client::Client& c) {
  c.dispatch().AddOnMessage([](const client::ParsedMessage&) {});
  c.hooks().onFrame.set([](const frame::Frame&) {});
  c.hooks().onRoomUpdate.set([](const frame::Frame&) {});
  c.hooks().onRoomList.set([](const frame::Frame&) {});
  c.hooks().onTyping.set([](const frame::Frame&) {});
  c.hooks().onPresence.set([](const frame::PresenceStatus&) {});
  c.hooks().onMessageDeleted.set([](const frame::MessageDeletedCommand&) {});
  c.hooks().onChatCleared.set([](const frame::ChatClearedCommand&) {});
  c.hooks().onPushRegistered.set([](const std::string&, const std::string&) {});
  c.requests().OnProfileResponse([](const frame::ProfileResponse&) {});
  c.requests().OnContactsResponse([](const frame::ContactsResponse&) {});
  c.files().OnFileAvailable([](const frame::FileAvailable&) {});
  c.files().OnFileCancel([](const std::string&, const std::string&) {});
  c.hooks().onCallInvite.set([](const frame::Frame&) {});
  c.hooks().onCallEnded.set([](const frame::Frame&) {});
  c.hooks().onCallStatus.set([](const std::string&, const std::string&) {});
  c.relay().AddOnSwarmEvent([](const client::SwarmEvent&) {});
  c.relay().AddOnExternalProtocolEvent([](const client::ExternalProtocolEvent&) {});
  c.hooks().onConnect.set([] {});
  c.hooks().onDisconnect.set([](const Error&) {});
  c.hooks().onMessageSent.set([](const std::string&) {});
  c.hooks().onOperationError.set([](frame::FrameType, const std::string&) {});
  c.groups().OnGroupMessage([](const client::GroupMessage&) {});
  c.groups().OnGroupTyping([](const std::string&, const std::string&, const std::string&) {});
  c.groups().OnGroupOpReply([](frame::GroupOpPayload) {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoopTransport* transport = nullptr;
  auto made =
      client::newClientWith({client::WithToken("tok"), client::WithGroups(),
                             client::WithLogger(std::make_shared<logger::SilentLogger>()),
                             [](client::Options& o) { o.AutoResync = false; }},
                            [&transport](const transport::Options&) {
                              auto t = std::make_unique<LoopTransport>();
                              transport = t.get();
                              return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                            });
  if (!made.ok()) std::abort();
  std::shared_ptr<client::Client> c = *made;
  listen(*c);
  if (!c->Connect().ok()) std::abort();

  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= frame::kHeaderSize) {
    // Cut the declared length to what is there, so that every input is a
    // run of whole frames.
    const size_t declared = static_cast<size_t>(rest[8]) << 24 |
                            static_cast<size_t>(rest[9]) << 16 |
                            static_cast<size_t>(rest[10]) << 8 | rest[11];
    const size_t length = std::min(declared, rest.size() - frame::kHeaderSize);
    frame::FramePtr f = frame::GetFrame();
    f->Type = static_cast<frame::FrameType>(rest[0] << 8 | rest[1]);
    f->Flags = rest[2];
    f->Ext = rest[3];
    f->StreamID = static_cast<uint32_t>(rest[4]) << 24 | static_cast<uint32_t>(rest[5]) << 16 |
                  static_cast<uint32_t>(rest[6]) << 8 | rest[7];
    if (length > 0)
      f->Payload = frame::PayloadBytes::copyOf(rest.subspan(frame::kHeaderSize, length));
    transport->deliver(std::move(f));
    rest = rest.subspan(frame::kHeaderSize + length);
  }
  (void)c->Close();  // joins every task the frames started
  return 0;
}
