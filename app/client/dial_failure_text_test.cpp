#include "app/client/dial_failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kandro::app {
namespace {

// Failures as the identity dial joins them, one account per transport.
TEST(DialFailure, ReadsTheMostTellingReasonOfEveryTransport) {
  struct Case {
    const char* what;
    std::string detail;
    DialFailure want;
  };
  const Case cases[] = {
      {"unknown host, as the dial of every transport says it",
       "identity: all bootstrap transports failed: quic: transport connect: lookup "
       "no-such-host.invalid: Host not found (non-authoritative), try again later; grpc: "
       "transport connect: gRPC Signal stream open failed: rpc error: code = Unavailable desc = "
       "DNS resolution failed for no-such-host.invalid:9443: C-ares status is not ARES_SUCCESS "
       "qtype=A name=no-such-host.invalid is_balancer=0: Could not contact DNS servers; ws: "
       "transport connect: dial failed: lookup no-such-host.invalid: Host not found "
       "(non-authoritative), try again later",
       DialFailure::hostNotFound},
      {"closed port of the chat connection",
       "Connect failed (code -1): transport connect failed: dial failed: dial tcp 127.0.0.1:1: "
       "Connection refused",
       DialFailure::nothingAnswers},
      {"unknown host from the system resolver",
       "quic: dial: lookup nosuch.invalid: Name or service "
       "not known",
       DialFailure::hostNotFound},
      {"closed port: TCP refuses, UDP only times out",
       "identity: all bootstrap transports failed: quic: transport connect: timeout; ws: "
       "transport connect: dial tcp 127.0.0.1:9: Connection refused; h3: timeout",
       DialFailure::nothingAnswers},
      {"certificate outranks a refusal of another transport",
       "ws: transport connect: tls: x509: certificate signed by unknown authority; h2: connection "
       "refused",
       DialFailure::certificateRefused},
      {"only time-outs",
       "identity: all bootstrap transports failed: ws: timeout waiting for "
       "bootstrap ROUTE; grpc: Deadline Exceeded",
       DialFailure::noAnswerInTime},
      {"nothing known", "identity service not available", DialFailure::unreachable},
      {"empty", "", DialFailure::unreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(classifyDialFailure(c.detail), c.want);
  }
}

TEST(DialFailure, SaysOneLineWithoutTheDialsOwnWords) {
  const std::string dump =
      "identity: all bootstrap transports failed: grpc: DNS resolution failed for x:1: C-ares "
      "status is not ARES_SUCCESS qtype=A name=x is_balancer=0: Domain name not found;\n ws: "
      "resolve: Host not found";
  const QString text = couldNotReachText(dump);
  EXPECT_EQ(text, "Could not reach the server: No server has that name — check the server address");
  EXPECT_FALSE(text.contains('\n'));
  for (DialFailure why :
       {DialFailure::hostNotFound, DialFailure::nothingAnswers, DialFailure::certificateRefused,
        DialFailure::noAnswerInTime, DialFailure::unreachable}) {
    const QString sentence = dialFailureSentence(why);
    SCOPED_TRACE(sentence.toStdString());
    EXPECT_FALSE(sentence.isEmpty());
    EXPECT_FALSE(sentence.contains(':'));
  }
}

}  // namespace
}  // namespace kandro::app
