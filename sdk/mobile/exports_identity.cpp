// Identity service exports: the dial and close of identity connections, one
// export per identity operation (each blocks for one request and answer),
// and the functions without a handle: recovery phrases and the language.
#include <tuple>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/codeword_words.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/identity_documents.h"
#include "sdk/mobile/identity_table.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;
using client::IdentityClient;

// The dial document; absent keys keep these defaults.
struct IdentityDialConfig {
  std::string Addr{};
  std::string Mode{};
  bool Insecure = false;
  int64_t TimeoutMs = 0;
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};
  std::string DeviceSecret{};

  static constexpr std::string_view kJsonName = "IdentityDialConfig";
  static constexpr auto jsonFields() {
    using R = IdentityDialConfig;
    return std::tuple{frame::omitEmpty("addr", &R::Addr),
                      frame::omitEmpty("mode", &R::Mode),
                      frame::omitEmpty("insecure", &R::Insecure),
                      frame::omitEmpty("timeout_ms", &R::TimeoutMs),
                      frame::omitEmpty("device_label", &R::DeviceLabel),
                      frame::omitEmpty("platform", &R::Platform),
                      frame::omitEmpty("app_version", &R::AppVersion),
                      frame::omitEmpty("device_secret", &R::DeviceSecret)};
  }
};

Result<IdentityDialConfig> parseDialConfig(const char* text) {
  const std::string doc = arg(text);
  if (doc.empty()) return errors::make("unexpected end of JSON input");
  return frame::decodeJson<IdentityDialConfig>(doc);
}

template <typename T>
std::string documentOf(const IdentityClient::Reply<T>& r) {
  return identityResultJSON(r.record, r.err);
}
template <typename T>
std::string documentOf(const Result<T>& r) {
  return identityResultJSON(r);
}

// Runs `op` on the connection of `ih` and answers its document; an unknown
// handle answers {"error":"unknown handle"} at once.
template <typename Op>
char* withIdentity(unsigned long long ih, Op op) {
  IdentityPtr c = findIdentity(ih);
  if (!c) return newCString(kUnknownHandleDoc);
  return newCString(documentOf(op(*c)));
}

}  // namespace
}  // namespace kandro::mobile

using namespace kandro;
using namespace kandro::mobile;

extern "C" unsigned long long Kandro_IdentityDial(char* configJSON) {
  auto cfg = parseDialConfig(configJSON);
  if (!cfg.ok()) {
    logger::S()->error("mobile: IdentityDial config parse failed",
                       {log::str("err", cfg.error().message())});
    setIdentityDialError(cfg.error().message());
    return 0;
  }
  if (cfg->Mode.empty()) cfg->Mode = "auto";
  std::vector<client::IdentityOption> opts{client::WithIdentityAddr(cfg->Addr),
                                           client::WithIdentityMode(cfg->Mode)};
  if (cfg->Insecure) opts.push_back(client::WithIdentityInsecure());
  if (cfg->TimeoutMs > 0) {
    opts.push_back(client::WithIdentityTimeout(std::chrono::milliseconds(cfg->TimeoutMs)));
  }
  auto c = client::dialIdentityWith(opts, identityDialerInUse());
  if (!c.ok()) {
    logger::S()->error("mobile: IdentityDial failed",
                       {log::str("addr", cfg->Addr), log::str("mode", cfg->Mode),
                        log::str("err", c.error().message())});
    setIdentityDialError(c.error().message());
    return 0;
  }
  (*c)->SetDevice(cfg->DeviceLabel, cfg->Platform, cfg->AppVersion);
  (*c)->SetDeviceSecret(cfg->DeviceSecret);
  const unsigned long long ih = addIdentity(IdentityPtr(std::move(*c)));
  logger::S()->info(
      "mobile: IdentityDial success",
      {log::uinteger("handle", ih), log::str("addr", cfg->Addr), log::str("mode", cfg->Mode)});
  return ih;
}

extern "C" char* Kandro_IdentityLastError(void) { return newCString(identityDialError()); }

extern "C" int Kandro_IdentityClose(unsigned long long ih) {
  IdentityPtr c = takeIdentity(ih);
  if (!c) return -1;
  (void)c->Close();
  return 0;
}

extern "C" char* Kandro_NewCodeword(void) {
  auto words = e2ee::NewCodeword();
  return words.ok() ? newCString(*words) : nullptr;
}

extern "C" char* Kandro_RecoveryPhraseWords(void) {
  nlohmann::json list = nlohmann::json::array();
  for (std::string_view w : e2ee::codewordWordList()) list.push_back(std::string(w));
  try {
    return newCString(list.dump());
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

extern "C" void Kandro_SetLanguage(char* language) { client::SetLanguage(arg(language)); }

extern "C" char* Kandro_IdentityRegisterCheckUsername(unsigned long long ih, char* username) {
  return withIdentity(
      ih, [u = arg(username)](IdentityClient& c) { return c.RegisterCheckUsername(u); });
}

extern "C" char* Kandro_IdentityRegisterSubmitEmail(unsigned long long ih, char* username,
                                                    char* email) {
  return withIdentity(ih, [u = arg(username), m = arg(email)](IdentityClient& c) {
    return c.RegisterSubmitEmail(u, m);
  });
}

extern "C" char* Kandro_IdentityRegisterSubmitEmailTerms(unsigned long long ih, char* username,
                                                         char* email, char* termsVersion) {
  return withIdentity(
      ih, [u = arg(username), m = arg(email), t = arg(termsVersion)](IdentityClient& c) {
        return c.RegisterSubmitEmailWithTerms(u, m, t);
      });
}

extern "C" char* Kandro_IdentityRegisterConfirm(unsigned long long ih, char* confirmationToken) {
  return withIdentity(
      ih, [t = arg(confirmationToken)](IdentityClient& c) { return c.RegisterConfirm(t); });
}

extern "C" char* Kandro_IdentityRegisterConfirmWithCodeword(unsigned long long ih,
                                                            char* confirmationToken, char* username,
                                                            char* codeword) {
  return withIdentity(
      ih, [t = arg(confirmationToken), u = arg(username), w = arg(codeword)](IdentityClient& c) {
        return c.RegisterConfirmWithCodeword(t, u, w);
      });
}

extern "C" char* Kandro_IdentityLogin(unsigned long long ih, char* username, char* password,
                                      char* deviceLabel) {
  return withIdentity(ih, [u = arg(username), p = arg(password),
                           l = arg(deviceLabel)](IdentityClient& c) { return c.Login(u, p, l); });
}

extern "C" char* Kandro_IdentityLoginFrom(unsigned long long ih, char* username, char* password,
                                          char* deviceLabel, char* platform, char* appVersion) {
  return withIdentity(
      ih, [u = arg(username), p = arg(password), l = arg(deviceLabel), pl = arg(platform),
           v = arg(appVersion)](IdentityClient& c) { return c.LoginFrom(u, p, l, pl, v); });
}

extern "C" char* Kandro_IdentityLogoutConfirm(unsigned long long ih, char* confirmationToken) {
  return withIdentity(
      ih, [t = arg(confirmationToken)](IdentityClient& c) { return c.LogoutConfirm(t); });
}

extern "C" char* Kandro_IdentityRefresh(unsigned long long ih, char* sessionId,
                                        char* refreshToken) {
  return withIdentity(ih, [s = arg(sessionId), r = arg(refreshToken)](IdentityClient& c) {
    return c.Refresh(s, r);
  });
}

extern "C" char* Kandro_IdentityRecoveryStart(unsigned long long ih, char* email) {
  return withIdentity(ih, [m = arg(email)](IdentityClient& c) { return c.RecoveryStart(m); });
}

extern "C" char* Kandro_IdentityRecoveryConfirm(unsigned long long ih, char* recoveryToken,
                                                char* codeword) {
  return withIdentity(ih, [t = arg(recoveryToken), w = arg(codeword)](IdentityClient& c) {
    return c.RecoveryConfirm(t, w);
  });
}

extern "C" char* Kandro_IdentityRecoverByEmail(unsigned long long ih, char* email) {
  return withIdentity(ih, [m = arg(email)](IdentityClient& c) { return c.RecoverByEmail(m); });
}

extern "C" char* Kandro_IdentityRecoveryRedeem(unsigned long long ih, char* redeemToken) {
  return withIdentity(ih,
                      [t = arg(redeemToken)](IdentityClient& c) { return c.RecoveryRedeem(t); });
}

extern "C" char* Kandro_IdentityRecoverByCodeword(unsigned long long ih, char* username,
                                                  char* codeword) {
  return withIdentity(ih, [u = arg(username), w = arg(codeword)](IdentityClient& c) {
    return c.RecoverByCodeword(u, w);
  });
}

extern "C" char* Kandro_IdentityChangeEmailConfirm(unsigned long long ih, char* confirmationToken) {
  return withIdentity(
      ih, [t = arg(confirmationToken)](IdentityClient& c) { return c.ChangeEmailConfirm(t); });
}
