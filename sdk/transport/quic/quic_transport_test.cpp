// The QUIC transport against the loopback service over real UDP sockets, next
// to a WebSocket client.
#include "sdk/transport/quic/quic_transport.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include <boost/asio/ip/udp.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/ech/handshake_check.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/net_errors.h"
#include "sdk/transport/quic/quic_dial.h"
#include "sdk/transport/quic/quic_errors.h"
#include "sdk/transport/quic/quic_handshake_check.h"
#include "sdk/transport/quic/quic_probe.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "sdk/transport/testsupport/inbox.h"
#include "sdk/transport/testsupport/loss_reports.h"
#include "sdk/transport/testsupport/service_loss_checks.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::auth;
using testutil::CapturingLogger;
using testutil::hello;
using testutil::Inbox;
using testutil::makeFrame;
using testutil::message;

using concurrency::ManualClock;
using std::chrono::seconds;
using testing::ConnectionRecord;
using testing::TestService;
using Records = std::vector<ConnectionRecord>;

std::vector<uint8_t> bytesOf(const frame::Frame& f) {
  auto enc = frame::EncodePooled(&f);
  return {enc->bytes().begin(), enc->bytes().end()};
}

class QuicTransportTest : public ::testing::Test {
 protected:
  testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  std::unique_ptr<QuicTransport> make(concurrency::Clock& clock = concurrency::Clock::system()) {
    Options o;
    o.Addr = service->addrFor("quic");
    o.Token = "tok-a";
    o.Insecure = true;
    o.Timeout = seconds(5);
    o.OnSendFailed = [this](std::span<const uint8_t> bytes) {
      std::lock_guard lk(failedMu);
      failed.emplace_back(bytes.begin(), bytes.end());
    };
    return std::make_unique<QuicTransport>(o, clock);
  }

  testing::QuicListener& listener() {
    return *dynamic_cast<testing::QuicListener*>(service->listener("quic"));
  }

  bool waitService(const std::function<bool(const Records&)>& pred) {
    return service->core().waitUntil(pred, std::chrono::seconds(20));
  }

  // Connects `t` as alice and waits for the service's ROUTE.
  void handshake(QuicTransport& t, Inbox& inbox) {
    t.OnFrame(inbox.handler());
    ASSERT_TRUE(t.Connect().ok());
    ASSERT_TRUE(t.SendFrame(hello()).ok());
    ASSERT_TRUE(t.SendFrame(auth("tok-a", "alice")).ok());
    ASSERT_TRUE(inbox.waitFor(frame::FrameRoute));
  }

  // The record id of the live connection of `user` (the last one).
  uint64_t recordOf(const std::string& user) {
    uint64_t id = 0;
    for (const auto& r : service->core().snapshot()) {
      if (r.user == user && !r.closed) id = r.id;
    }
    return id;
  }

  std::unique_ptr<TestService> service = std::make_unique<TestService>(serviceOptions());
  std::mutex failedMu;
  std::vector<std::vector<uint8_t>> failed;
};

// A QUIC client and a WebSocket client exchange messages through the service.
TEST_F(QuicTransportTest, MessagesFlowBetweenQuicAndWebSocketClients) {
  Inbox aliceIn;
  auto alice = make();
  handshake(*alice, aliceIn);
  EXPECT_TRUE(alice->IsConnected());
  EXPECT_EQ(alice->ConnID(), 1u);
  ASSERT_TRUE(alice->Connect().ok());  // connected already: nothing happens
  EXPECT_EQ(alice->ConnID(), 1u);

  Options wo;
  wo.Addr = service->wsAddr();
  wo.Insecure = true;
  Inbox bobIn;
  WsTransport bob(wo, concurrency::Clock::system());
  bob.OnFrame(bobIn.handler());
  ASSERT_TRUE(bob.Connect().ok());
  ASSERT_TRUE(bob.SendFrame(auth("tok-b", "bob")).ok());
  ASSERT_TRUE(bobIn.waitFor(frame::FrameRoute));

  ASSERT_TRUE(alice->SendFrame(message("bob", "hi bob")).ok());
  auto atBob = bobIn.waitFor(frame::FrameData, "hi bob");
  ASSERT_TRUE(atBob);
  EXPECT_NE(atBob->find(R"("from":"alice")"), std::string::npos) << *atBob;

  ASSERT_TRUE(bob.SendFrame(message("alice", "hi alice")).ok());
  auto atAlice = aliceIn.waitFor(frame::FrameData, "hi alice");
  ASSERT_TRUE(atAlice);
  EXPECT_NE(atAlice->find(R"("from":"bob")"), std::string::npos) << *atAlice;
  // The service's receipts come back on the stream too.
  EXPECT_TRUE(aliceIn.waitFor(frame::FrameDeliveryReceipt));

  auto records = service->core().snapshot();
  auto quicRecord =
      std::find_if(records.begin(), records.end(), [](const auto& r) { return r.user == "alice"; });
  ASSERT_NE(quicRecord, records.end());
  EXPECT_EQ(quicRecord->frames[0].type, frame::FrameHello) << "the preface is not a frame";
  EXPECT_TRUE(bob.Close().ok());
  EXPECT_TRUE(alice->Close().ok());
}

// Media goes out as datagrams and comes back as datagrams; a media frame on
// the stream goes to the frame handler, any datagram to the media handler.
TEST_F(QuicTransportTest, MediaTravelsAsDatagramsBothWays) {
  auto t = make();
  Inbox frames, media;
  t->OnMediaFrame(media.handler());
  handshake(*t, frames);

  ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "opus-bytes", 7)).ok());
  EXPECT_TRUE(media.waitFor(frame::FrameAudio, "opus-bytes"));  // echoed by the service
  EXPECT_GE(listener().datagramsReceived(), 1u);

  const uint64_t id = recordOf("alice");
  listener().sendDatagram(id, bytesOf(makeFrame(frame::FrameData, 4, "any type", 1)));
  EXPECT_TRUE(media.waitFor(frame::FrameData, "any type"));

  auto onStream = bytesOf(makeFrame(frame::FrameVideo, 0, "video on stream", 7));
  std::vector<uint8_t> record{0, 0, 0, static_cast<uint8_t>(onStream.size())};
  record.insert(record.end(), onStream.begin(), onStream.end());
  listener().sendRaw(id, record);
  EXPECT_TRUE(frames.waitFor(frame::FrameVideo, "video on stream"));
  EXPECT_EQ(media.count(frame::FrameVideo), 0u);
  EXPECT_TRUE(t->Close().ok());
}

// A media frame larger than the path's datagram limit fails with
// ErrMediaTooLarge and the limit; one of exactly the limit goes through.
TEST_F(QuicTransportTest, OversizeMediaFailsWithTheLimit) {
  auto t = make();
  Inbox frames, media;
  t->OnMediaFrame(media.handler());
  handshake(*t, frames);

  Status st = t->SendFrameMedia(makeFrame(frame::FrameVideo, 0, std::string(4000, 'v'), 7));
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(errors::is(st, ErrMediaTooLarge));
  const auto* tooLarge = errors::as<DatagramTooLargeError>(st);
  ASSERT_NE(tooLarge, nullptr) << st.message();
  EXPECT_NE(st.message().find("media frame larger than the path carries (max payload " +
                              std::to_string(tooLarge->maxPayload) + " bytes)"),
            std::string::npos)
      << st.message();
  EXPECT_EQ(st.message().rfind("quic datagram send failed: ", 0), 0u) << st.message();

  const auto limit = static_cast<size_t>(tooLarge->maxPayload);
  ASSERT_GT(limit, frame::kHeaderSize + 1000);
  const std::string fits(limit - frame::kHeaderSize, 'f');
  ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameVideo, 0, fits, 8)).ok());
  EXPECT_TRUE(media.waitFor(frame::FrameVideo, fits));
  EXPECT_TRUE(errors::is(t->SendFrameMedia(makeFrame(frame::FrameVideo, 0, fits + "x", 8)),
                         ErrMediaTooLarge));
  EXPECT_TRUE(t->Close().ok());
}

// A record of exactly 10 MiB is read (and skipped: its frame is over the
// decoder's limit); one declaring a byte more drops the connection, and the
// transport reconnects after its backoff.
TEST_F(QuicTransportTest, RecordOverTenMiBDropsTheConnection) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  ManualClock clock;
  Inbox frames;
  auto t = make(clock);
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  handshake(*t, frames);
  const uint64_t id = recordOf("alice");

  std::vector<uint8_t> big(4 + quicMaxRecord, 0);
  big[0] = 0x00, big[1] = 0xA0, big[2] = 0x00, big[3] = 0x00;  // 10,485,760
  auto header = testing::encodeFrame(frame::FrameData, 4, 1, "");
  std::copy(header.begin(), header.end(), big.begin() + 4);
  big[4 + 8] = 0x00, big[4 + 9] = 0x9F;  // the frame declares 10,485,748 payload bytes
  listener().sendRaw(id, big);
  auto after = testing::encodeFrame(frame::FrameData, 4, 1, "after the big one");
  std::vector<uint8_t> small{0, 0, 0, static_cast<uint8_t>(after.size())};
  small.insert(small.end(), after.begin(), after.end());
  listener().sendRaw(id, small);
  ASSERT_TRUE(frames.waitFor(frame::FrameData, "after the big one"));
  EXPECT_TRUE(log->has("frame decode failed"));
  EXPECT_EQ(t->ConnID(), 1u);

  listener().sendRaw(id, {0x00, 0xA0, 0x00, 0x01});                  // 10,485,761
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));  // the first backoff
  EXPECT_TRUE(log->has("frame too large len=10485761"));
  EXPECT_FALSE(t->IsConnected());
  clock.advance(seconds(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  EXPECT_TRUE(t->IsConnected());
  EXPECT_TRUE(t->Close().ok());
  logger::SetGlobal(nullptr);
}

// Records whose frame does not fill them as declared: each is skipped or cut
// to its declared payload, and the stream stays in step, so the frame after
// each arrives whole. A large payload arrives byte for byte.
TEST_F(QuicTransportTest, RecordsAreCutToTheirFramesAndTheStreamStaysInStep) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  Inbox frames;
  auto t = make();
  handshake(*t, frames);
  const uint64_t id = recordOf("alice");
  auto record = [](std::vector<uint8_t> body) {
    const auto n = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> out{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  auto frameBytes = [](const std::string& payload) {
    return testing::encodeFrame(frame::FrameData, 4, 1, payload);
  };
  std::string large(1 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  auto overlong = frameBytes("abc");
  overlong.insert(overlong.end(), {'X', 'Y', 'Z', 'W'});
  auto truncated = frameBytes("0123456789");
  truncated.resize(frame::kHeaderSize + 4);
  // Small records are read whole, large ones as header and payload apart:
  // the same faults on both sides of that size, and a record just past it.
  const std::string mid = large.substr(0, 40000);
  auto overlongLarge = frameBytes(mid);
  overlongLarge.insert(overlongLarge.end(), 3000, 'X');
  auto truncatedLarge = frameBytes(large);
  truncatedLarge.resize(50000);
  const std::string pastWhole = large.substr(0, 16 * 1024 + 1 - frame::kHeaderSize);
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    std::optional<std::string> delivered;  // the payload handed on, if any
    const char* logged;                    // the decode error logged, if any
  };
  const std::vector<Case> cases = {
      {"shorter than a frame header", {0, 1, 2, 3, 4}, std::nullopt, "buffer too small"},
      {"payload shorter than declared", truncated, std::nullopt, "incomplete payload"},
      {"bytes past the payload", overlong, "abc", nullptr},
      {"no payload", frameBytes(""), "", nullptr},
      {"empty record", {}, std::nullopt, "buffer too small"},
      {"a MiB of payload", frameBytes(large), large, nullptr},
      {"large payload shorter than declared", truncatedLarge, std::nullopt, "incomplete payload"},
      {"bytes past a large payload", overlongLarge, mid, nullptr},
      {"just past the records read whole", frameBytes(pastWhole), pastWhole, nullptr},
      {"the largest record read whole", frameBytes(large.substr(0, 16 * 1024 - frame::kHeaderSize)),
       large.substr(0, 16 * 1024 - frame::kHeaderSize), nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const size_t before = frames.count(frame::FrameData);
    const size_t failures = log->linesStartingWith("frame decode failed").size();
    listener().sendRaw(id, record(cases[i].body));
    const std::string marker = "after case " + std::to_string(i);
    listener().sendRaw(id, record(frameBytes(marker)));
    ASSERT_TRUE(frames.waitFor(frame::FrameData, marker));
    const auto got = frames.payloads(frame::FrameData);
    const size_t expected = before + (cases[i].delivered ? 2 : 1);
    ASSERT_EQ(got.size(), expected);
    if (cases[i].delivered) EXPECT_TRUE(got[before] == *cases[i].delivered);
    EXPECT_EQ(got.back(), marker);
    const auto failed = log->linesStartingWith("frame decode failed");
    if (cases[i].logged) {
      ASSERT_EQ(failed.size(), failures + 1);
      EXPECT_NE(failed.back().find(cases[i].logged), std::string::npos) << failed.back();
      EXPECT_NE(failed.back().find(" len=" + std::to_string(cases[i].body.size())),
                std::string::npos)
          << failed.back();
      // The description names the whole record's size.
      if (cases[i].body.size() >= frame::kHeaderSize) {
        EXPECT_NE(failed.back().find(" bytes=" + std::to_string(cases[i].body.size())),
                  std::string::npos)
            << failed.back();
      }
    } else {
      EXPECT_EQ(failed.size(), failures);
    }
  }
  EXPECT_EQ(t->ConnID(), 1u);
  EXPECT_TRUE(t->Close().ok());
  logger::SetGlobal(nullptr);
}

// The service's end reads a stream that arrives in pieces of any size, one
// record at a time: a preface and records sent a few bytes per write are
// answered. A stream that opens with anything but the preface, or a record
// longer than the service takes, ends the connection with its reason.
TEST_F(QuicTransportTest, TheServiceReadsRecordsInPiecesAndRefusesBadStreams) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread ioThread([&] { io.run(); });
  auto dial = [&] {
    TlsSettings tls;
    tls.NextProtos = {"h3"};
    tls.InsecureSkipVerify = true;
    auto c = quic::dialQUIC(concurrency::Context::background(), io, service->addrFor("quic"), tls,
                            quic::transportConfig(seconds(5)));
    if (c.ok()) EXPECT_TRUE((*c)->openStream().ok());
    return c;
  };
  auto record = [](const frame::Frame& f) {
    auto bytes = bytesOf(f);
    const auto n = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.begin(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    return bytes;
  };
  auto soon = [] { return std::chrono::steady_clock::now() + seconds(5); };
  auto closedWith = [](quic::Connection& c) {
    (void)c.closedSignal().waitUntil(std::chrono::steady_clock::now() + seconds(10));
    return c.closeError().message();
  };

  {
    auto c = dial();
    ASSERT_TRUE(c.ok()) << c.error().message();
    std::vector<uint8_t> stream(quicPreface.begin(), quicPreface.end());
    for (const auto& f : {hello(), auth("tok-a", "alice")}) {
      auto r = record(f);
      stream.insert(stream.end(), r.begin(), r.end());
    }
    for (size_t at = 0; at < stream.size(); at += 3) {
      const auto end =
          stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, stream.size()));
      ASSERT_TRUE(
          (*c)->write({stream.begin() + static_cast<std::ptrdiff_t>(at), end}, soon()).ok());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A service that lost its place in the stream never answers: the reads
    // then end with the connection after 10 s.
    std::promise<void> answered;
    std::thread watchdog([&, done = answered.get_future(), conn = *c]() mutable {
      if (done.wait_for(seconds(10)) != std::future_status::ready) conn->close("no answer");
    });
    bool routed = false;
    for (int i = 0; i < 10 && !routed; ++i) {
      std::array<uint8_t, 4> head{};
      if (!(*c)->readExact(head).ok()) break;
      std::vector<uint8_t> frameBytes(static_cast<size_t>(head[0]) << 24 | head[1] << 16 |
                                      head[2] << 8 | head[3]);
      if (!(*c)->readExact(frameBytes).ok()) break;
      auto f = frame::Decode(frameBytes);
      ASSERT_TRUE(f.ok());
      routed = (*f)->Type == frame::FrameRoute;
    }
    answered.set_value();
    watchdog.join();
    EXPECT_TRUE(routed);
    (*c)->close("done");
  }
  struct Refused {
    const char* name;
    std::vector<uint8_t> stream;
    const char* reason;
  };
  std::vector<uint8_t> tooLong(quicPreface.begin(), quicPreface.end());
  tooLong.insert(tooLong.end(), {0x04, 0x00, 0x00, 0x01});  // 64 MiB and a byte
  const std::vector<Refused> refused = {
      {"no preface", {0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}, "bad preface"},
      {"a record over 64 MiB", tooLong, "record too large"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    auto c = dial();
    ASSERT_TRUE(c.ok()) << c.error().message();
    ASSERT_TRUE((*c)->write(r.stream, soon()).ok());
    const std::string why = closedWith(**c);
    EXPECT_NE(why.find(r.reason), std::string::npos) << why;
  }
  work.reset();
  io.stop();
  ioThread.join();
}

// Without ROUTE a frame waits 5 s and fails with "quic session not open" (and
// is reported); the heartbeat of the first tick then fails the same way and
// the connection is dropped.
TEST_F(QuicTransportTest, NoRouteWithinFiveSecondsClosesTheConnection) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a", "alice")).ok());
  ASSERT_TRUE(
      waitService([](const Records& r) { return r.size() == 1 && r[0].frames.size() == 2; }));
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(10)));  // the heartbeat

  frame::Frame data = message("bob", "held");
  auto send = std::async(std::launch::async, [&] { return t->SendFrame(data); });
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + quicSessionWait));
  clock.advance(quicSessionWait);
  Status st = send.get();
  EXPECT_TRUE(errors::is(st, ErrQuicSessionNotOpen)) << st.message();
  {
    std::lock_guard lk(failedMu);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], bytesOf(data));
  }
  EXPECT_TRUE(t->IsConnected()) << "a held frame alone does not drop the connection";

  clock.advance(seconds(5));  // the heartbeat ticks and waits for the session
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + quicSessionWait));
  clock.advance(quicSessionWait);
  ASSERT_TRUE(waitService([](const Records& r) { return r[0].closed; }));
  EXPECT_NE(listener().peerCloseReason(service->core().snapshot()[0].id).find("connection lost"),
            std::string::npos);
  EXPECT_EQ(service->core().snapshot()[0].frames.size(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// Interrupt closes with "interrupted"; the transport redials after 1 s and
// runs the reconnect handler; Close ends with "closing".
TEST_F(QuicTransportTest, InterruptReconnectsAndCloseEndsTheConnection) {
  ManualClock clock;
  auto t = make(clock);
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 1; }));
  const uint64_t first = service->core().snapshot()[0].id;

  t->Interrupt();
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  clock.advance(seconds(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  ASSERT_TRUE(waitService([](const Records& r) { return r.size() == 2 && r[0].closed; }));
  EXPECT_NE(listener().peerCloseReason(first).find("interrupted"), std::string::npos)
      << listener().peerCloseReason(first);

  EXPECT_TRUE(t->Close().ok());
  const uint64_t second = service->core().snapshot()[1].id;
  ASSERT_TRUE(waitService([](const Records& r) { return r[1].closed; }));
  EXPECT_NE(listener().peerCloseReason(second).find("closing"), std::string::npos)
      << listener().peerCloseReason(second);
  EXPECT_FALSE(t->IsConnected());
  EXPECT_TRUE(errors::is(t->SendFrame(hello()), ErrQuicNotConnected));
}

// The service going away: the loss is reported before the transport's clock
// (its heartbeat and its redial waits) has moved, and once however many
// redials fail after it.
TEST_F(QuicTransportTest, AServiceThatGoesAwayIsReportedLostOnceBeforeTheRedials) {
  ManualClock clock;
  auto t = make(clock);
  testutil::LossReports lost;
  lost.watch(*t);
  Inbox inbox;
  handshake(*t, inbox);
  EXPECT_EQ(lost.count(), 0);

  service.reset();
  ASSERT_NO_FATAL_FAILURE(testutil::expectLostOnceWhileRedialsFail(lost, *t, clock));
}

// Without the insecure switch the self-signed certificate is refused with a
// certificate error that the connect-error classifiers recognise.
TEST_F(QuicTransportTest, UntrustedCertificateIsRefused) {
  Options o;
  o.Addr = service->addrFor("quic");
  o.Token = "tok-a";
  o.Timeout = seconds(5);
  QuicTransport t(o, concurrency::Clock::system());
  Status s = t.Connect();
  ASSERT_FALSE(s.ok());
  const auto* cert = errors::as<CertificateError>(s);
  ASSERT_NE(cert, nullptr) << s.message();
  EXPECT_EQ(cert->kind, CertificateError::Kind::UnknownAuthority);
  EXPECT_FALSE(t.IsConnected());
}

TEST_F(QuicTransportTest, ClosedPortIsADialError) {
  std::string addr = service->addrFor("quic");
  service.reset();
  Options o;
  o.Addr = addr;
  o.Token = "tok-a";
  o.Insecure = true;
  QuicTransport t(o, concurrency::Clock::system());
  Status s = t.Connect();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("refused"), std::string::npos) << s.message();
}

// The port probe gets a version negotiation answer from the service's QUIC
// port and none from a closed UDP port.
TEST_F(QuicTransportTest, ProbeAnswersForTheQuicPortOnly) {
  auto [ctx, cancel] =
      concurrency::Context::withTimeout(concurrency::Context::background(), seconds(1));
  EXPECT_TRUE(probeQUIC(ctx, service->addrFor("quic")));
  cancel();

  boost::asio::io_context io;
  boost::asio::ip::udp::socket closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string closedAddr = "127.0.0.1:" + std::to_string(closed.local_endpoint().port());
  closed.close();
  auto [ctx2, cancel2] =
      concurrency::Context::withTimeout(concurrency::Context::background(), seconds(1));
  EXPECT_FALSE(probeQUIC(ctx2, closedAddr));
  cancel2();
  EXPECT_FALSE(probeQUIC(concurrency::Context::background(), "no-port"));
}

// The Encrypted Client Hello network check reaches QUIC through the hook the
// transport installs.
TEST_F(QuicTransportTest, NetworkCheckHookMakesARealHandshake) {
  installQuicHandshakeCheck();
  auto [ctx, cancel] =
      concurrency::Context::withTimeout(concurrency::Context::background(), seconds(3));
  TlsSettings tls;
  tls.NextProtos = {"h3"};
  tls.InsecureSkipVerify = true;
  EXPECT_TRUE(quicHandshakeCheck(ctx, service->addrFor("quic"), tls).ok());
  tls.InsecureSkipVerify = false;
  Status verified = quicHandshakeCheck(ctx, service->addrFor("quic"), tls);
  EXPECT_NE(errors::as<CertificateError>(verified), nullptr) << verified.message();
  cancel();
}

}  // namespace
}  // namespace kandro::transport
