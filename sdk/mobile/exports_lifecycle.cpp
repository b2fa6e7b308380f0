// Client lifecycle exports: creation from a config document, connection,
// closing, the last-error getters, the transport name and string release.
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "internal/json/base64.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/client/client.h"
#include "sdk/mobile/events.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/log_forward.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

// The configuration document of Kandro_NewClient; missing keys are empty.
struct ClientConfig {
  std::string Addr{};
  std::string Token{};
  std::string Mode{};
  bool Insecure = false;
  std::string DownloadDir{};
  bool Debug = false;
  bool Groups = false;
  std::string DeviceSecret{};
  std::string ECHConfig{};

  static constexpr std::string_view kJsonName = "ClientConfig";
  static constexpr auto jsonFields() {
    using R = ClientConfig;
    return std::tuple{frame::omitEmpty("addr", &R::Addr),
                      frame::omitEmpty("token", &R::Token),
                      frame::omitEmpty("mode", &R::Mode),
                      frame::omitEmpty("insecure", &R::Insecure),
                      frame::omitEmpty("download_dir", &R::DownloadDir),
                      frame::omitEmpty("debug", &R::Debug),
                      frame::omitEmpty("groups", &R::Groups),
                      frame::omitEmpty("device_secret", &R::DeviceSecret),
                      frame::omitEmpty("ech_config", &R::ECHConfig)};
  }
};

Result<ClientConfig> parseConfig(const char* text) {
  const std::string doc = arg(text);
  if (doc.empty()) return errors::make("unexpected end of JSON input");
  return frame::decodeJson<ClientConfig>(doc);
}

std::vector<client::Option> clientOptions(const ClientConfig& cfg,
                                          std::shared_ptr<logger::Logger> logger,
                                          std::shared_ptr<ProgressCell> progress) {
  std::vector<client::Option> opts{client::WithServerAddr(cfg.Addr), client::WithToken(cfg.Token),
                                   client::WithTransportType(cfg.Mode),
                                   client::WithDebug(cfg.Debug),
                                   client::WithLogger(std::move(logger))};
  if (cfg.Insecure) opts.push_back(client::WithInsecure());
  if (!cfg.DownloadDir.empty()) opts.push_back(client::WithDownloadDir(cfg.DownloadDir));
  if (!cfg.DeviceSecret.empty()) opts.push_back(client::WithDeviceSecret(cfg.DeviceSecret));
  if (cfg.Groups) opts.push_back(client::WithGroups());
  if (!cfg.ECHConfig.empty()) {
    // Text that is not base64 gives an empty configuration, as if absent.
    auto bytes = kandro::json::base64Decode(cfg.ECHConfig);
    opts.push_back(client::WithECHConfig(bytes ? std::move(*bytes) : std::vector<uint8_t>{}));
  }
  opts.push_back(
      client::WithFileTransferProgress([progress](const client::FileTransferProgressEvent& ev) {
        if (auto fn = progress->get()) fn(ev);
      }));
  return opts;
}

std::shared_ptr<logger::Logger> loggerOf(const Entry& e) {
  std::lock_guard lk(e.mu);
  return e.logger;
}

}  // namespace
}  // namespace kandro::mobile

using namespace kandro;
using namespace kandro::mobile;

extern "C" unsigned long long Kandro_NewClient(char* configJSON) {
  auto cfg = parseConfig(configJSON);
  if (!cfg.ok()) {
    logger::S()->error("mobile: NewClient config parse failed",
                       {log::str("err", cfg.error().message())});
    return 0;
  }
  if (cfg->Mode.empty()) cfg->Mode = "auto";
  logger::S()->info("mobile: NewClient",
                    {log::str("addr", cfg->Addr), log::str("mode", cfg->Mode),
                     log::boolean("insecure", cfg->Insecure), log::boolean("debug", cfg->Debug)});
  const auto start = std::chrono::steady_clock::now();

  auto e = std::make_shared<Entry>();
  auto core = std::make_shared<LogCore>(e->log, cfg->Debug);
  const unsigned long long h =
      registerEntry(e, [&](unsigned long long) { logger::SetGlobal(core); });
  {
    std::lock_guard lk(e->mu);
    e->logger = core;
  }

  auto c = client::NewClient(clientOptions(*cfg, core, e->progressCallback));
  if (!c.ok()) {
    core->error("mobile: NewClient client creation failed", {log::str("err", c.error().message())});
    removeEntry(h);
    setCreationError(c.error().message());
    return 0;
  }
  setCreationError("");
  {
    std::lock_guard lk(e->mu);
    e->c = *c;
  }
  core->info("mobile: NewClient success",
             {log::uinteger("handle", h),
              log::duration("elapsed", std::chrono::steady_clock::now() - start)});
  return h;
}

extern "C" char* Kandro_NewClientLastError(void) { return newCString(creationError()); }

extern "C" int Kandro_Connect(unsigned long long h) {
  EntryPtr e = get(h);
  if (!e) return -1;
  auto c = clientOf(*e);
  if (!c) return -1;
  wireAdapters(e, *c);
  Status st = c->Connect();
  if (!st.ok()) {
    loggerOf(*e)->error("mobile: Connect failed", {log::str("err", st.message())});
    std::lock_guard lk(e->mu);
    e->lastConnectErr = st.message();
    return -1;
  }
  std::lock_guard lk(e->mu);
  e->lastConnectErr.clear();
  return 0;
}

extern "C" char* Kandro_GetLastConnectError(unsigned long long h) {
  EntryPtr e = get(h);
  if (!e) return newCString("");
  std::lock_guard lk(e->mu);
  return newCString(e->lastConnectErr);
}

extern "C" void Kandro_Close(unsigned long long h) {
  EntryPtr e = removeEntry(h);
  if (!e) return;
  if (auto c = clientOf(*e)) (void)c->Close();
}

extern "C" void Kandro_FreeString(char* s) { std::free(s); }

extern "C" char* Kandro_GetActiveTransport(unsigned long long h) {
  EntryPtr e = get(h);
  auto c = e ? clientOf(*e) : nullptr;
  return newCString(c ? c->session().ActiveTransportMode() : std::string());
}
