// Encrypted Client Hello (ECH) state of one client, shared by every TLS
// handshake its transports make.
//
// It holds the ECH configuration list, applies it to each handshake's TLS
// settings, and learns from each outcome: a server's rejection replaces the
// list with the server's retry list, a list the TLS layer cannot use is
// dropped, a certificate failure under ECH is remembered for good, and
// handshake failures that may come from a network dropping ECH are counted so
// that `NetworkBlocks` can later try the endpoint without ECH and suspend ECH
// when that works.
//
// Absent configurations: `Options::ECH` may be null. Every operation also
// exists as a static overload whose first argument is an `ECHConfig*`, and
// nullptr there means "no ECH configured": reads answer empty, false or 0,
// changes do nothing, `apply` applies nothing. Transports call these, e.g.
// `ECHConfig::dialWithECH(opts.ECH.get(), tls, insecure, dial)`.
//
// Thread safety: every operation may be called from any thread at once. The
// list and the suspension are guarded by one mutex; the failure count and the
// certificate flag are atomics. A list handed out by `Export` or `active` is
// never changed afterwards (`Replace` swaps in a new one).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport {

// An ECHConfigList as the TLS layer takes it; null means "no list".
using ECHList = std::shared_ptr<const std::vector<uint8_t>>;

// Makes one connection with the settings it is given and keeps it; only the
// error comes back.
using TlsDial = std::function<Status(const TlsSettings&)>;

// The outcome of `ECHConfig::after`: whether an immediate second attempt is
// worth making, and the error to report.
struct ECHOutcome {
  bool retry = false;
  Error err;
};

class ECHConfig {
 public:
  ECHConfig() = default;
  explicit ECHConfig(std::span<const uint8_t> list) { Replace(list); }
  ECHConfig(const ECHConfig&) = delete;
  ECHConfig& operator=(const ECHConfig&) = delete;

  // Stores the list (an empty one as none). Neither lifts a suspension nor
  // resets the failure count or the certificate flag.
  void Replace(std::span<const uint8_t> list);
  // The stored list, or null.
  ECHList Export() const;
  // Switches ECH off for the life of this object and resets the failure count.
  void Suspend();
  bool Suspended() const;
  // Records the error of a handshake made with ECH.
  void NoteFailure(const Error& err);
  // Handshake failures under ECH since the last success or suspension.
  int32_t Failing() const { return failing_.load(); }
  // A handshake under ECH failed on the server's certificate; never cleared.
  bool CertFailed() const { return certFailed_.load(); }

  // The list to use now: null while suspended.
  ECHList active() const;
  // Prepares one handshake's settings: with a list, sets it, requires TLS 1.3
  // and (when `insecure`) accepts any certificate on an ECH rejection; true
  // then. Without one, clears the settings' list and answers false.
  bool apply(TlsSettings& settings, bool insecure) const;
  // Runs `dial` with ECH and at most one retry (after a rejection or an
  // unusable list). Each attempt gets its own copy of `settings`; the caller's
  // record is never changed.
  Status dialWithECH(const TlsSettings& settings, bool insecure, const TlsDial& dial);
  // Learns from one handshake's outcome; `usedECH` is what `apply` answered.
  ECHOutcome after(const Error& err, bool usedECH);
  // With handshakes under ECH failing and ECH not suspended, tries the mode's
  // address once without ECH (3 s at most). When that works the network is
  // taken to block ECH: ECH is suspended and the answer is true.
  bool NetworkBlocks(const concurrency::Context& ctx, std::string_view address,
                     std::string_view mode, bool insecure);

  // The operations above for a configuration that may be absent (nullptr).
  static void Replace(ECHConfig* cfg, std::span<const uint8_t> list);
  static ECHList Export(const ECHConfig* cfg);
  static void Suspend(ECHConfig* cfg);
  static bool Suspended(const ECHConfig* cfg);
  static void NoteFailure(ECHConfig* cfg, const Error& err);
  static int32_t Failing(const ECHConfig* cfg);
  static bool CertFailed(const ECHConfig* cfg);
  static ECHList active(const ECHConfig* cfg);
  // Without a configuration, clears the settings' list and answers false.
  static bool apply(const ECHConfig* cfg, TlsSettings& settings, bool insecure);
  // Without a configuration, runs `dial` once on a copy of `settings` with the
  // list cleared and returns its error.
  static Status dialWithECH(ECHConfig* cfg, const TlsSettings& settings, bool insecure,
                            const TlsDial& dial);
  // Without a configuration: no retry, the error unchanged.
  static ECHOutcome after(ECHConfig* cfg, const Error& err, bool usedECH);
  static bool NetworkBlocks(ECHConfig* cfg, const concurrency::Context& ctx,
                            std::string_view address, std::string_view mode, bool insecure);

 private:
  mutable std::mutex mu_;
  ECHList list_;
  bool suspended_ = false;
  std::atomic<int32_t> failing_{0};
  std::atomic<bool> certFailed_{false};
};

}  // namespace kandro::transport
