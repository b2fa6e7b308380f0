#include "sdk/transport/ech/ech_config.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>

#include "sdk/transport/errors.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kList1{0x00, 0x04, 0xfe, 0x0d, 0x00, 0x00};
const Bytes kList2{0x00, 0x04, 0xfe, 0x0d, 0x00, 0x02};
const Bytes kList3{0x00, 0x04, 0xfe, 0x0d, 0x00, 0x03};

Error rejection(const Bytes& retry) { return Error(std::make_shared<EchRejectionError>(retry)); }
Error readTimeout() {
  return netError("read", "tcp", "127.0.0.1:8443", boost::asio::error::timed_out);
}
Error dialRefused() {
  return netError("dial", "tcp", "127.0.0.1:8443", boost::asio::error::connection_refused);
}
Error badCertificate() {
  return Error(std::make_shared<CertificateError>(CertificateError::Kind::UnknownAuthority, ""));
}

// The caller's settings, which no dial may change.
TlsSettings callerSettings() {
  TlsSettings s;
  s.ServerName = "service.test";
  s.NextProtos = {"http/1.1"};
  return s;
}

// A dial that answers from a script and records the settings of each attempt.
struct ScriptedDial {
  std::vector<Error> script;
  std::vector<TlsSettings> seen;

  TlsDial fn() {
    return [this](const TlsSettings& s) {
      seen.push_back(s);
      return seen.size() <= script.size() ? script[seen.size() - 1] : Error();
    };
  }
};

struct Attempt {
  Bytes list;  // empty: the attempt ran without ECH
};

struct DialCase {
  const char* name;
  Bytes initial;
  bool suspendFirst;
  int failingBefore;  // read time-outs noted before the dial
  std::vector<Error> script;
  std::vector<Attempt> attempts;
  // Expected result: success, the last scripted error, or the certificate
  // error joined behind ErrECHCertificate.
  enum class Want { Ok, LastError, CertJoined } want;
  int failingAfter;
  bool certFailed;
  Bytes exportAfter;
};

TEST(ECHConfig, DialStateMachine) {
  using W = DialCase::Want;
  const Error rej2 = rejection(kList2);
  const Error rej3 = rejection(kList3);
  const std::array cases{
      DialCase{"success resets the failure count",
               kList1,
               false,
               2,
               {Error()},
               {{kList1}},
               W::Ok,
               0,
               false,
               kList1},
      DialCase{"rejection retries with the server's list",
               kList1,
               false,
               1,
               {rej2, Error()},
               {{kList1}, {kList2}},
               W::Ok,
               0,
               false,
               kList2},
      DialCase{"rejection without retry list retries without ECH",
               kList1,
               false,
               1,
               {rejection({}), Error()},
               {{kList1}, {}},
               W::Ok,
               1,
               false,
               {}},
      DialCase{"second rejection ends the dial",
               kList1,
               false,
               0,
               {rej2, rej3, Error()},
               {{kList1}, {kList2}},
               W::LastError,
               0,
               false,
               kList3},
      DialCase{"unusable list is dropped",
               kList1,
               false,
               0,
               {errors::make("tls: malformed ECHConfig"), Error()},
               {{kList1}, {}},
               W::Ok,
               0,
               false,
               {}},
      DialCase{"certificate failure is not retried",
               kList1,
               false,
               1,
               {badCertificate(), Error()},
               {{kList1}},
               W::CertJoined,
               1,
               true,
               kList1},
      DialCase{"certificate failure after a rejection",
               kList1,
               false,
               0,
               {rej2, badCertificate()},
               {{kList1}, {kList2}},
               W::CertJoined,
               0,
               true,
               kList2},
      DialCase{"handshake failure counts",
               kList1,
               false,
               1,
               {readTimeout()},
               {{kList1}},
               W::LastError,
               2,
               false,
               kList1},
      DialCase{"TCP connect failure does not count",
               kList1,
               false,
               0,
               {dialRefused()},
               {{kList1}},
               W::LastError,
               0,
               false,
               kList1},
      DialCase{"other errors do not count",
               kList1,
               false,
               0,
               {errors::make("boom")},
               {{kList1}},
               W::LastError,
               0,
               false,
               kList1},
      DialCase{"without a list nothing is learnt",
               {},
               false,
               0,
               {readTimeout()},
               {{}},
               W::LastError,
               0,
               false,
               {}},
      DialCase{"without a list a certificate failure is not marked",
               {},
               false,
               0,
               {badCertificate()},
               {{}},
               W::LastError,
               0,
               false,
               {}},
      DialCase{"suspended configuration dials without ECH",
               kList1,
               true,
               0,
               {rej2, Error()},
               {{}},
               W::LastError,
               0,
               false,
               kList1},
  };
  for (bool insecure : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (insecure ? " (insecure)" : ""));
      ECHConfig cfg(c.initial);
      if (c.suspendFirst) cfg.Suspend();
      for (int i = 0; i < c.failingBefore; ++i) cfg.NoteFailure(readTimeout());
      ASSERT_EQ(cfg.Failing(), c.failingBefore);

      const TlsSettings caller = callerSettings();
      ScriptedDial dial{c.script, {}};
      Status err = cfg.dialWithECH(caller, insecure, dial.fn());

      ASSERT_EQ(dial.seen.size(), c.attempts.size());
      for (size_t i = 0; i < c.attempts.size(); ++i) {
        const TlsSettings& s = dial.seen[i];
        bool withECH = !c.attempts[i].list.empty();
        EXPECT_EQ(s.EncryptedClientHelloConfigList, c.attempts[i].list) << "attempt " << i + 1;
        EXPECT_EQ(s.MinVersion, withECH ? kTLS13 : kTLS12) << "attempt " << i + 1;
        EXPECT_EQ(s.AcceptAnyCertOnECHRejection, withECH && insecure) << "attempt " << i + 1;
        EXPECT_EQ(s.ServerName, caller.ServerName);
      }
      const Error& last = c.script[c.attempts.size() - 1];
      switch (c.want) {
        case W::Ok:
          EXPECT_TRUE(err.ok()) << err.message();
          break;
        case W::LastError:
          EXPECT_EQ(err, last);
          break;
        case W::CertJoined:
          EXPECT_TRUE(errors::is(err, ErrECHCertificate));
          EXPECT_TRUE(errors::is(err, last));
          EXPECT_EQ(err.message(), ErrECHCertificate.message() + "\n" + last.message());
          break;
      }
      EXPECT_EQ(cfg.Failing(), c.failingAfter);
      EXPECT_EQ(cfg.CertFailed(), c.certFailed);
      ECHList exported = cfg.Export();
      EXPECT_EQ(exported ? *exported : Bytes(), c.exportAfter);
      EXPECT_EQ(exported == nullptr, c.exportAfter.empty());

      // The caller's record is untouched.
      EXPECT_TRUE(caller.EncryptedClientHelloConfigList.empty());
      EXPECT_EQ(caller.MinVersion, kTLS12);
      EXPECT_FALSE(caller.AcceptAnyCertOnECHRejection);
    }
  }
}

TEST(ECHConfig, ReplaceStoresWholeListsAndEmptyAsNone) {
  ECHConfig cfg(kList1);
  ECHList first = cfg.Export();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, cfg.active()) << "the stored list itself is handed out";

  cfg.Replace(kList2);
  EXPECT_EQ(*first, kList1) << "a handed-out list never changes";
  EXPECT_EQ(*cfg.Export(), kList2);

  cfg.Replace({});
  EXPECT_EQ(cfg.Export(), nullptr);
  TlsSettings s;
  s.EncryptedClientHelloConfigList = kList3;
  EXPECT_FALSE(cfg.apply(s, false));
  EXPECT_TRUE(s.EncryptedClientHelloConfigList.empty()) << "apply clears a stale list";
}

TEST(ECHConfig, SuspensionIsForGood) {
  ECHConfig cfg(kList1);
  cfg.NoteFailure(readTimeout());
  cfg.NoteFailure(badCertificate());
  ASSERT_EQ(cfg.Failing(), 1);
  ASSERT_TRUE(cfg.CertFailed());

  cfg.Suspend();
  EXPECT_TRUE(cfg.Suspended());
  EXPECT_EQ(cfg.Failing(), 0);
  EXPECT_TRUE(cfg.CertFailed()) << "the certificate flag is never cleared";
  EXPECT_EQ(cfg.active(), nullptr);
  EXPECT_EQ(*cfg.Export(), kList1) << "the list is kept for export";

  cfg.Replace(kList2);
  TlsSettings s;
  EXPECT_FALSE(cfg.apply(s, true));
  EXPECT_TRUE(cfg.Suspended());
  EXPECT_EQ(*cfg.Export(), kList2);
}

TEST(ECHConfig, ReplaceKeepsCountsAndFlags) {
  ECHConfig cfg(kList1);
  cfg.NoteFailure(readTimeout());
  cfg.NoteFailure(badCertificate());
  cfg.Replace(kList2);
  EXPECT_EQ(cfg.Failing(), 1);
  EXPECT_TRUE(cfg.CertFailed());
}

TEST(ECHConfig, AfterWithoutECHChangesNothing) {
  ECHConfig cfg(kList1);
  for (const Error& e : {rejection(kList2), readTimeout(), badCertificate(),
                         errors::make("tls: malformed ECHConfig")}) {
    SCOPED_TRACE(e.message());
    ECHOutcome out = cfg.after(e, false);
    EXPECT_FALSE(out.retry);
    EXPECT_EQ(out.err, e);
  }
  EXPECT_EQ(cfg.Failing(), 0);
  EXPECT_FALSE(cfg.CertFailed());
  EXPECT_EQ(*cfg.Export(), kList1);
}

TEST(ECHConfig, AbsentConfigurationBehavesAsNoECH) {
  ECHConfig* none = nullptr;
  ECHConfig::Replace(none, kList1);
  ECHConfig::Suspend(none);
  ECHConfig::NoteFailure(none, badCertificate());
  EXPECT_EQ(ECHConfig::Export(none), nullptr);
  EXPECT_EQ(ECHConfig::active(none), nullptr);
  EXPECT_FALSE(ECHConfig::Suspended(none));
  EXPECT_EQ(ECHConfig::Failing(none), 0);
  EXPECT_FALSE(ECHConfig::CertFailed(none));

  TlsSettings s;
  s.EncryptedClientHelloConfigList = kList1;
  EXPECT_FALSE(ECHConfig::apply(none, s, true));
  EXPECT_TRUE(s.EncryptedClientHelloConfigList.empty());
  EXPECT_FALSE(s.AcceptAnyCertOnECHRejection);

  const Error rej = rejection(kList2);
  ECHOutcome out = ECHConfig::after(none, rej, true);
  EXPECT_FALSE(out.retry);
  EXPECT_EQ(out.err, rej);

  TlsSettings caller = callerSettings();
  caller.EncryptedClientHelloConfigList = kList3;
  ScriptedDial dial{{rej, Error()}, {}};
  EXPECT_EQ(ECHConfig::dialWithECH(none, caller, false, dial.fn()), rej);
  ASSERT_EQ(dial.seen.size(), 1u);
  EXPECT_TRUE(dial.seen[0].EncryptedClientHelloConfigList.empty());
  EXPECT_EQ(caller.EncryptedClientHelloConfigList, kList3);

  EXPECT_FALSE(ECHConfig::NetworkBlocks(none, concurrency::Context::background(), "127.0.0.1:1",
                                        "http2", true));
}

TEST(ECHConfig, ConcurrentReplaceActiveAfter) {
  ECHConfig cfg(kList1);
  constexpr int kRounds = 2000;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) cfg.Replace(i % 3 == 0 ? Bytes() : (i % 2 ? kList1 : kList2));
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      ECHList l = cfg.active();
      if (l && *l != kList1 && *l != kList2) torn = true;
      TlsSettings s;
      if (cfg.apply(s, false) && s.EncryptedClientHelloConfigList != kList1 &&
          s.EncryptedClientHelloConfigList != kList2) {
        torn = true;
      }
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)cfg.after(readTimeout(), true);
      (void)cfg.after(rejection(kList2), true);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) (void)cfg.after(Error(), true);
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn.load());
  (void)cfg.after(Error(), true);
  EXPECT_EQ(cfg.Failing(), 0);
}

}  // namespace
}  // namespace kandro::transport
