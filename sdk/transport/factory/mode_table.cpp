#include "sdk/transport/factory/mode_table.h"

#include <array>
#include <cstdint>

namespace kandro::transport {
namespace {

enum Field : uint32_t {
  kAddr = 1u << 0,
  kToken = 1u << 1,
  kInsecure = 1u << 2,
  kTimeout = 1u << 3,
  kForCall = 1u << 4,
  kTlsCfg = 1u << 5,
  kECH = 1u << 6,
  kResumeToken = 1u << 7,
  kBootstrap = 1u << 8,
  kAppState = 1u << 9,
  kFeatures = 1u << 10,
  kTokens = 1u << 11,
  kOnSendFailed = 1u << 12,
  kKeyLogFile = 1u << 13,
  kQLogDir = 1u << 14,
};

// Fields every constructor receives.
constexpr uint32_t kCommon = kAddr | kToken | kInsecure | kTimeout | kECH | kTokens | kOnSendFailed;
constexpr uint32_t kEventStream = kCommon | kResumeToken | kAppState | kFeatures;

struct ModeFields {
  std::string_view mode;
  uint32_t fields;
};

constexpr std::array<ModeFields, 7> kModes{{
    {"ws", kCommon | kForCall},
    {"quic", kCommon | kBootstrap | kKeyLogFile | kQLogDir},
    {"grpc", kCommon | kForCall | kTlsCfg | kBootstrap},
    {"h2", kEventStream},
    {"http2", kEventStream},
    {"h3", kEventStream | kKeyLogFile | kQLogDir},
    {"http3", kEventStream | kKeyLogFile | kQLogDir},
}};

Options pick(const Options& in, uint32_t fields) {
  Options out;
  if (fields & kAddr) out.Addr = in.Addr;
  if (fields & kToken) out.Token = in.Token;
  if (fields & kInsecure) out.Insecure = in.Insecure;
  if (fields & kTimeout) out.Timeout = in.Timeout;
  if (fields & kForCall) out.ForCall = in.ForCall;
  if (fields & kTlsCfg) out.TlsCfg = in.TlsCfg;
  if (fields & kECH) out.ECH = in.ECH;
  if (fields & kResumeToken) out.ResumeToken = in.ResumeToken;
  if (fields & kBootstrap) out.Bootstrap = in.Bootstrap;
  if (fields & kAppState) out.AppState = in.AppState;
  if (fields & kFeatures) out.Features = in.Features;
  if (fields & kTokens) out.Tokens = in.Tokens;
  if (fields & kOnSendFailed) out.OnSendFailed = in.OnSendFailed;
  if (fields & kKeyLogFile) out.KeyLogFile = in.KeyLogFile;
  if (fields & kQLogDir) out.QLogDir = in.QLogDir;
  return out;
}

}  // namespace

bool isAutoMode(std::string_view mode) { return mode.empty() || mode == "auto"; }

std::optional<Options> constructorOptions(const Options& opts) {
  for (const auto& entry : kModes) {
    if (entry.mode == opts.Mode) return pick(opts, entry.fields);
  }
  return std::nullopt;
}

}  // namespace kandro::transport
