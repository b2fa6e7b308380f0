// The identity connection: a short-lived connection without a token on which
// the SDK registers, logs in, refreshes a session or recovers an account
// before (or apart from) a signed-in client. Each operation is one request
// frame and one reply frame (or an error frame), strictly one at a time.
//
// Thread safety: every operation may be called from any thread; exchanges run
// one after another (callMu_ is held for a whole send-and-wait). SetDevice and
// SetDeviceSecret are meant to run right after the dial, before the connection
// is shared. The frame handler runs on the transport's receive task and never
// waits.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_identity.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

struct IdentityOptions {
  std::string addr;
  std::string mode = "auto";
  bool insecure = false;
  std::chrono::nanoseconds timeout{0};
  std::shared_ptr<logger::Logger> logger;
};

using IdentityOption = std::function<void(IdentityOptions&)>;
IdentityOption WithIdentityAddr(std::string addr);
IdentityOption WithIdentityMode(std::string mode);
IdentityOption WithIdentityTimeout(std::chrono::nanoseconds timeout);
IdentityOption WithIdentityInsecure();

// The modes a bootstrap mode stands for, in the order they are tried.
Result<std::vector<std::string>> identityModes(std::string_view mode);

// How a dial reaches the service. The defaults use the transport layer; tests
// replace them to reach a loopback service on ephemeral ports.
struct IdentityDialer {
  std::function<std::string(std::string_view addr, std::string_view mode)> addrFor;
  std::function<Result<std::unique_ptr<transport::Transport>>(const transport::Options&)> create;
  // Which of the modes answered a port probe (absent ones count as silent).
  std::function<std::map<std::string, bool>(const std::string& addr,
                                            const std::vector<std::string>& modes)>
      probe;
};
IdentityDialer defaultIdentityDialer();

// The exact handshake of a bootstrap connection.
inline constexpr std::string_view kIdentityHello = R"({"version":1,"features":["identity"]})";
inline constexpr std::string_view kIdentityAuth = R"({"mode":"bootstrap"})";

class IdentityClient;

Result<std::unique_ptr<IdentityClient>> DialIdentity(const std::vector<IdentityOption>& opts);
Result<std::unique_ptr<IdentityClient>> dialIdentityWith(const std::vector<IdentityOption>& opts,
                                                         const IdentityDialer& dialer);

class IdentityClient {
 public:
  ~IdentityClient();
  IdentityClient(const IdentityClient&) = delete;
  IdentityClient& operator=(const IdentityClient&) = delete;

  void SetDevice(std::string deviceLabel, std::string platform, std::string appVersion);
  void SetDeviceSecret(std::string secret);
  // Closes the transport; later exchanges fail with "identity: client is closed".
  Status Close();

  // --- operations (one exchange each; see identity_ops.cpp) ---
  using CheckResult = frame::IdentityRegisterCheckUsernameResult;
  Result<CheckResult> RegisterCheckUsername(const std::string& username);
  // Each operation below returns the decoded reply with the error: on an
  // IdentityError (the reply's `error` code) the reply is returned as well.
  template <typename T>
  struct Reply {
    T record{};
    Error err;
  };
  Reply<frame::IdentityRegisterEmailResult> RegisterSubmitEmail(const std::string& username,
                                                                const std::string& email);
  Reply<frame::IdentityRegisterEmailResult> RegisterSubmitEmailWithTerms(
      const std::string& username, const std::string& email, const std::string& termsVersion);
  Reply<frame::IdentityRegisterComplete> RegisterConfirm(const std::string& confirmationToken);
  Reply<frame::IdentityRegisterComplete> RegisterConfirmWithCodeword(
      const std::string& confirmationToken, const std::string& username,
      const std::string& codeword);
  Reply<frame::IdentityLoginResult> Login(const std::string& username, const std::string& password,
                                          const std::string& deviceLabel);
  Reply<frame::IdentityLoginResult> LoginFrom(const std::string& username,
                                              const std::string& password,
                                              const std::string& deviceLabel,
                                              const std::string& platform,
                                              const std::string& appVersion);
  Reply<frame::IdentityRefreshResult> Refresh(const std::string& sessionID,
                                              const std::string& refreshToken);
  Result<frame::IdentityRecoveryStartResult> RecoveryStart(const std::string& email);
  Reply<frame::IdentityRecoveryConfirmResult> RecoveryConfirm(const std::string& recoveryToken,
                                                              const std::string& codeword);
  Reply<frame::IdentityRecoverByEmailResult> RecoverByEmail(const std::string& email);
  Reply<frame::IdentityRecoveryRedeemResult> RecoveryRedeem(const std::string& redeemToken);
  Reply<frame::IdentityRecoverByCodewordResult> RecoverByCodeword(const std::string& username,
                                                                  const std::string& codeword);
  Reply<frame::IdentityChangeEmailConfirmResult> ChangeEmailConfirm(
      const std::string& confirmationToken);
  Reply<frame::IdentityLogoutResult> LogoutConfirm(const std::string& confirmationToken);

  // One exchange: sends the request record as JSON and decodes the reply.
  template <typename Req, typename Rep>
  Status call(frame::FrameType requestType, const Req& request, frame::FrameType replyType,
              Rep& reply);

  // Lower-case hexadecimal SHA-256 of the device secret; empty without one.
  std::string deviceCommit() const { return deviceCommitOf(deviceSecret_); }

 private:
  friend Result<std::unique_ptr<IdentityClient>> dialOne(const IdentityOptions&,
                                                         const IdentityDialer&,
                                                         const std::string& mode,
                                                         std::chrono::nanoseconds attempt);
  IdentityClient(std::unique_ptr<transport::Transport> t, std::shared_ptr<logger::Logger> log,
                 std::chrono::nanoseconds timeout);

  void handleFrame(frame::FramePtr f);
  Result<frame::FramePtr> roundTrip(const frame::Frame& request, frame::FrameType replyType);
  Status closeTransport();

  std::unique_ptr<transport::Transport> transport_;
  std::shared_ptr<logger::Logger> logger_;
  std::chrono::nanoseconds timeout_;
  std::string deviceLabel_, platform_, appVersion_, deviceSecret_;
  concurrency::Signal ready_;

  std::mutex callMu_;
  std::mutex mu_;
  std::shared_ptr<concurrency::BoundedQueue<frame::FramePtr>> pending_;  // guarded by mu_
  bool closed_ = false;                                                  // guarded by mu_
  std::once_flag closeOnce_;
  Status closeErr_;
};

// The error of a service error frame on the identity connection.
Error parseServerError(std::string_view payload);

template <typename Req, typename Rep>
Status IdentityClient::call(frame::FrameType requestType, const Req& request,
                            frame::FrameType replyType, Rep& reply) {
  auto body = frame::encodeJson(request);
  if (!body.ok()) return errors::wrap(body.error(), "identity: marshal request");
  frame::Frame f;
  f.Type = requestType;
  f.Payload = frame::PayloadBytes::copyOf(std::string_view(*body));
  auto answer = roundTrip(f, replyType);
  if (!answer.ok()) return answer.error();
  auto decoded = frame::decodeJson<Rep>((*answer)->Payload.text());
  if (!decoded.ok()) {
    return errors::wrapf(decoded.error(), "identity: decode {}",
                         frame::identityFrameName(replyType));
  }
  reply = std::move(*decoded);
  return okStatus();
}

}  // namespace kandro::client
