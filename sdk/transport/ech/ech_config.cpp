#include "sdk/transport/ech/ech_config.h"

#include "internal/logger/logger.h"
#include "sdk/transport/ech/ech_classifiers.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport {

void ECHConfig::Replace(std::span<const uint8_t> list) {
  ECHList next;
  if (!list.empty()) next = std::make_shared<const std::vector<uint8_t>>(list.begin(), list.end());
  std::lock_guard lock(mu_);
  list_ = std::move(next);
}

ECHList ECHConfig::Export() const {
  std::lock_guard lock(mu_);
  return list_;
}

void ECHConfig::Suspend() {
  {
    std::lock_guard lock(mu_);
    suspended_ = true;
  }
  failing_.store(0);
}

bool ECHConfig::Suspended() const {
  std::lock_guard lock(mu_);
  return suspended_;
}

void ECHConfig::NoteFailure(const Error& err) { (void)after(err, true); }

ECHList ECHConfig::active() const {
  std::lock_guard lock(mu_);
  return suspended_ ? nullptr : list_;
}

bool ECHConfig::apply(TlsSettings& settings, bool insecure) const {
  ECHList list = active();
  if (!list) {
    settings.EncryptedClientHelloConfigList.clear();
    return false;
  }
  settings.EncryptedClientHelloConfigList = *list;
  settings.MinVersion = kTLS13;
  if (insecure) settings.AcceptAnyCertOnECHRejection = true;
  return true;
}

Status ECHConfig::dialWithECH(const TlsSettings& settings, bool insecure, const TlsDial& dial) {
  Error err;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    TlsSettings copy = settings;
    bool used = apply(copy, insecure);
    ECHOutcome outcome = after(dial(copy), used);
    err = outcome.err;
    if (!outcome.retry) break;
  }
  return err;
}

ECHOutcome ECHConfig::after(const Error& err, bool usedECH) {
  if (err.ok()) {
    if (usedECH) {
      failing_.store(0);
      logger::S()->debug("dialed with ECH");
    }
    return {};
  }
  if (!usedECH) return {false, err};

  if (const auto* rejection = errors::as<EchRejectionError>(err)) {
    // An empty retry list leaves no list: the retry runs without ECH.
    Replace(rejection->retryConfigList);
    return {true, err};
  }
  if (isUnusableList(err)) {
    Replace({});
    return {true, err};
  }
  if (isCertificateError(err)) {
    certFailed_.store(true);
    return {false, errors::join({ErrECHCertificate, err})};
  }
  if (isHandshakeFailure(err)) failing_.fetch_add(1);
  return {false, err};
}

// Static forms: nullptr means that no ECH is configured.

void ECHConfig::Replace(ECHConfig* cfg, std::span<const uint8_t> list) {
  if (cfg) cfg->Replace(list);
}
ECHList ECHConfig::Export(const ECHConfig* cfg) { return cfg ? cfg->Export() : nullptr; }
void ECHConfig::Suspend(ECHConfig* cfg) {
  if (cfg) cfg->Suspend();
}
bool ECHConfig::Suspended(const ECHConfig* cfg) { return cfg && cfg->Suspended(); }
void ECHConfig::NoteFailure(ECHConfig* cfg, const Error& err) {
  if (cfg) cfg->NoteFailure(err);
}
int32_t ECHConfig::Failing(const ECHConfig* cfg) { return cfg ? cfg->Failing() : 0; }
bool ECHConfig::CertFailed(const ECHConfig* cfg) { return cfg && cfg->CertFailed(); }
ECHList ECHConfig::active(const ECHConfig* cfg) { return cfg ? cfg->active() : nullptr; }

bool ECHConfig::apply(const ECHConfig* cfg, TlsSettings& settings, bool insecure) {
  if (cfg) return cfg->apply(settings, insecure);
  settings.EncryptedClientHelloConfigList.clear();
  return false;
}

Status ECHConfig::dialWithECH(ECHConfig* cfg, const TlsSettings& settings, bool insecure,
                              const TlsDial& dial) {
  if (cfg) return cfg->dialWithECH(settings, insecure, dial);
  TlsSettings copy = settings;
  copy.EncryptedClientHelloConfigList.clear();
  return dial(copy);
}

ECHOutcome ECHConfig::after(ECHConfig* cfg, const Error& err, bool usedECH) {
  if (cfg) return cfg->after(err, usedECH);
  return {false, err};
}

bool ECHConfig::NetworkBlocks(ECHConfig* cfg, const concurrency::Context& ctx,
                              std::string_view address, std::string_view mode, bool insecure) {
  return cfg && cfg->NetworkBlocks(ctx, address, mode, insecure);
}

}  // namespace kandro::transport
