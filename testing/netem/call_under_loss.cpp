// A video call between two real clients on the loopback service, in real
// time: 30 frames/s of opaque video sized to each sender's video target and
// 50 audio units/s both ways, for an impaired stretch and then a clear one.
// call_under_loss.sh runs it in a network namespace whose loopback carries
// netem; with --netem it lifts netem itself (tc qdisc del dev lo root) when
// the impaired stretch ends. Where the kernel has no netem, --service-loss
// PCT has the service drop that share of the audio units and video fragments
// it relays instead (loss only, no delay). Every 5 s it prints what each side received and
// its video target; at the end it hangs up, prints both sides' summary lines
// and checks that frames kept arriving, that loss was repaired and that the
// target fell under loss and rose again once the link was clear.
//
// A test tool, not part of the product.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "internal/logger/logger.h"
#include "sdk/client/calls/quality/quality_ladder.h"
#include "sdk/client/client.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace client = kandro::client;

// Keeps the summary lines of one side and prints them at the end.
class SummaryLog final : public kandro::logger::Logger {
 public:
  void write(kandro::logger::Level, std::string_view message,
             std::span<const kandro::logger::Field> fields) override {
    if (message.find("summary") == std::string_view::npos) return;
    std::string line(message);
    for (const auto& f : fields) line += " " + f.key + "=" + f.value;
    std::lock_guard lk(mu_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

struct Side {
  std::string name;
  uint32_t stream = 0;
  std::shared_ptr<SummaryLog> log = std::make_shared<SummaryLog>();
  std::shared_ptr<client::Client> c;
  std::atomic<uint64_t> videoIn{0}, audioIn{0};
  uint32_t videoSeq = 0, audioSeq = 0;
  bool keyframeNext = true;
  int startBps = 0, lowestImpairedBps = 0, lastBps = 0;
};

struct Args {
  int impairedSeconds = 60;
  int clearSeconds = 20;
  bool netem = false;
  double serviceLoss = 0;  // fraction
  std::string mode = "quic";
};

bool parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    const bool hasValue = i + 1 < argc;
    if (k == "--netem") {
      a.netem = true;
    } else if (k == "--impaired-seconds" && hasValue) {
      a.impairedSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (k == "--clear-seconds" && hasValue) {
      a.clearSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (k == "--service-loss" && hasValue) {
      a.serviceLoss = std::clamp(std::atof(argv[++i]), 0.0, 100.0) / 100;
    } else if (k == "--mode" && hasValue) {
      a.mode = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: call_under_loss [--netem] [--impaired-seconds N] [--clear-seconds N] "
                   "[--service-loss PCT] [--mode quic|ws]\n");
      return false;
    }
  }
  return true;
}

// Runs `tc qdisc del dev lo root` (a fixed command line, no shell).
bool liftNetem() {
  const char* argv[] = {"tc", "qdisc", "del", "dev", "lo", "root", nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "tc", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::shared_ptr<client::Client> connect(kandro::testing::TestService& service, const Args& a,
                                        const std::string& token, Side& s,
                                        const std::function<void(client::Client&)>& before) {
  const std::string addr = a.mode == "ws" ? service.wsAddr() : service.addrFor(a.mode);
  if (addr.empty()) return nullptr;
  auto made = client::NewClient({client::WithServerAddr(addr), client::WithTransportType(a.mode),
                                 client::WithInsecure(), client::WithToken(token),
                                 client::WithLogger(s.log)});
  if (!made.ok()) return nullptr;
  auto c = *made;
  c->calls().OnVideoFrame([&s](uint32_t, const kandro::frame::MediaHeader&, bool,
                               std::span<const uint8_t>) { s.videoIn.fetch_add(1); });
  c->calls().OnAudioFrame([&s](uint32_t, const kandro::frame::MediaHeader&,
                               std::span<const uint8_t>) { s.audioIn.fetch_add(1); });
  if (before) before(*c);
  auto connected = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::once_flag>();
  c->hooks().onConnect.set(
      [connected, once] { std::call_once(*once, [&] { connected->set_value(); }); });
  if (!c->Connect().ok()) return nullptr;
  if (connected->get_future().wait_for(20s) != std::future_status::ready) return nullptr;
  c->hooks().onConnect.set(nullptr);
  return c;
}

// alice calls bob; both send media on their own streams once it is answered.
bool placeCall(kandro::testing::TestService& service, const Args& a, Side& alice, Side& bob) {
  std::promise<std::string> invite;
  std::promise<void> answered;
  std::once_flag inviteOnce, answerOnce;
  alice.c = connect(service, a, "tok-a", alice, [&](client::Client& c) {
    c.hooks().onCallAnswered.set([&](const kandro::frame::Frame&) {
      std::call_once(answerOnce, [&] { answered.set_value(); });
    });
  });
  bob.c = connect(service, a, "tok-b", bob, [&](client::Client& c) {
    c.hooks().onCallInvite.set([&](const kandro::frame::Frame& f) {
      const auto j = kandro::json::parse(f.Payload.text()).value_or(nlohmann::json());
      std::call_once(inviteOnce, [&] { invite.set_value(j.value("call_id", "")); });
    });
  });
  if (!alice.c || !bob.c) return false;
  if (!alice.c->calls().startCall("bob", "room-ab", "video").ok()) return false;
  auto id = invite.get_future();
  if (id.wait_for(20s) != std::future_status::ready) return false;
  const std::string callID = id.get();
  if (!bob.c->calls().answerCall(callID, "room-ab", "video", bob.stream).ok()) return false;
  if (answered.get_future().wait_for(20s) != std::future_status::ready) return false;
  return alice.c->calls().joinCallMedia(callID, "room-ab", alice.stream).ok();
}

void sendAudio(Side& s) {
  ++s.audioSeq;
  (void)s.c->calls().sendAudioFrame(s.stream, s.audioSeq * 20, std::vector<uint8_t>(160, 0x55));
}

// One frame of the side's video: its size follows the target (a keyframe
// four times a delta frame), a keyframe every 2 s or when one was asked for.
void sendVideo(Side& s) {
  const client::VideoTarget t = s.c->calls().videoTarget();
  if (t.Paused) return;
  ++s.videoSeq;
  const bool key = s.keyframeNext || s.videoSeq % 60 == 1;
  const int perFrame = std::max(t.BitrateBps, 60000) / 8 / (30 / std::max(t.FPSDivisor, 1));
  const size_t bytes = std::clamp(key ? perFrame * 4 : perFrame, 200, 70000);
  const auto st =
      s.c->calls().sendVideoFrame(s.stream, s.videoSeq * 3000, key,
                                  std::vector<uint8_t>(bytes, static_cast<uint8_t>(s.videoSeq)));
  s.keyframeNext =
      st.message() == "client: video frame sent, a keyframe was asked for" || (!st.ok() && key);
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!parse(argc, argv, a)) return 2;
  kandro::testing::ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
  o.features = {"keyframe_request", "media_feedback"};
  kandro::testing::TestService service(o);
  // Media goes to the other side of the call only, never back.
  if (auto* quic = dynamic_cast<kandro::testing::QuicListener*>(service.listener("quic"))) {
    quic->setEchoDatagrams(false);
  }
  Side alice, bob;
  alice.name = "alice";
  alice.stream = 7;
  bob.name = "bob";
  bob.stream = 42;
  if (!placeCall(service, a, alice, bob)) {
    std::fprintf(stderr, "call_under_loss: the call could not be set up over %s\n", a.mode.c_str());
    return 1;
  }
  for (Side* s : {&alice, &bob}) {
    s->c->calls().regulator().setRange(client::kVideoBitrateFloor, 1200000,
                                       client::VideoQualityCeilingBps(1280, 720));
    s->c->calls().regulator().setAudioRange(32000);
    s->startBps = s->lowestImpairedBps = s->c->calls().videoTarget().BitrateBps;
  }
  std::printf("call over %s: %d s impaired, %d s clear; video target at start %d bit/s\n",
              a.mode.c_str(), a.impairedSeconds, a.clearSeconds, alice.startBps);
  const bool impaired = a.netem || a.serviceLoss > 0;
  if (a.serviceLoss > 0) service.core().controls().loseMediaAtRandom(a.serviceLoss, 5);

  const auto start = Clock::now();
  const int totalMs = (a.impairedSeconds + a.clearSeconds) * 1000;
  bool arrivedEveryWindow = true, lifted = !impaired;
  uint64_t windowStart[2] = {0, 0};
  for (int ms = 0; ms < totalMs; ms += 10) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
    if (!lifted && ms >= a.impairedSeconds * 1000) {
      lifted = true;
      if (a.netem) {
        std::printf("t=%ds netem lifted%s\n", ms / 1000, liftNetem() ? "" : " (tc failed)");
      } else {
        service.core().controls().loseMediaAtRandom(0);
        std::printf("t=%ds the service's loss lifted\n", ms / 1000);
      }
    }
    if (ms % 20 == 0) {
      sendAudio(alice);
      sendAudio(bob);
    }
    if (ms % 100 == 0 || ms % 100 == 30 || ms % 100 == 70) {
      sendVideo(alice);
      sendVideo(bob);
    }
    if (ms > 0 && ms % 5000 == 0) {
      std::printf("t=%ds", ms / 1000);
      int i = 0;
      for (Side* s : {&alice, &bob}) {
        const client::CallStats st = s->c->calls().callStats();
        const int bps = s->c->calls().videoTarget().BitrateBps;
        if (ms <= a.impairedSeconds * 1000)
          s->lowestImpairedBps = std::min(s->lowestImpairedBps, bps);
        s->lastBps = bps;
        const uint64_t in = s->videoIn.load();
        if (in == windowStart[i]) arrivedEveryWindow = false;
        windowStart[i++] = in;
        std::printf("  %s: video in %llu, audio in %llu, repaired %u, lost %u, target %d bit/s %s",
                    s->name.c_str(), static_cast<unsigned long long>(in),
                    static_cast<unsigned long long>(s->audioIn.load()), st.VideoRepaired,
                    st.VideoLost, bps, st.VideoSize.c_str());
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }

  uint32_t repaired = 0;
  for (Side* s : {&alice, &bob}) repaired += s->c->calls().callStats().VideoRepaired;
  for (Side* s : {&alice, &bob}) {
    std::promise<void> ended;
    (void)s->c->calls().hangUp(s->stream, [&ended] { ended.set_value(); });
    (void)ended.get_future().wait_for(10s);
  }
  for (Side* s : {&alice, &bob}) {
    for (const auto& l : s->log->lines()) std::printf("%s: %s\n", s->name.c_str(), l.c_str());
  }
  const bool fell =
      alice.lowestImpairedBps < alice.startBps || bob.lowestImpairedBps < bob.startBps;
  const bool rose = alice.lastBps > alice.lowestImpairedBps || bob.lastBps > bob.lowestImpairedBps;
  std::printf("frames kept arriving: %s\nrepaired frames: %u\n", arrivedEveryWindow ? "yes" : "no",
              repaired);
  std::printf("video target fell under loss: %s (alice lowest %d, bob lowest %d)\n",
              fell ? "yes" : "no", alice.lowestImpairedBps, bob.lowestImpairedBps);
  std::printf("video target rose once clear: %s (alice %d, bob %d at the end)\n",
              rose ? "yes" : "no", alice.lastBps, bob.lastBps);
  for (Side* s : {&alice, &bob}) (void)s->c->Close();
  return arrivedEveryWindow && (!impaired || (repaired > 0 && fell && rose)) ? 0 : 1;
}
