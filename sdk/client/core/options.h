// Options: the settings record of one Client, built once by newOptions from
// the defaults and the caller's Option functions, and only read afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::client {

struct FileTransferProgressEvent;

struct Options {
  std::string Token;
  std::string Addr;
  std::string Mode = "ws";
  bool Insecure = false;
  // TLS settings of the dedicated call transports; not given to the main one.
  std::shared_ptr<const transport::TlsSettings> TlsCfg;
  bool Reconnect = true;
  // Carried for callers; the transports keep their own backoff bounds.
  std::chrono::nanoseconds MinBackoff = std::chrono::seconds(1);
  std::chrono::nanoseconds MaxBackoff = std::chrono::seconds(30);
  bool AutoResync = true;
  std::shared_ptr<logger::Logger> Logger;
  bool Debug = false;
  std::chrono::nanoseconds Timeout = std::chrono::seconds(8);
  std::string Secret;
  std::string UserID = "default-user";
  bool Groups = false;
  std::string DeviceSecret;
  std::string ResumeToken;
  std::vector<uint8_t> ECHConfig;
  int64_t FileChunkSize = 0;
  std::string DownloadDir;
  std::string UploadDir;
  std::function<void(int64_t sent, int64_t total)> FileProgressCallback;
  std::function<void(const FileTransferProgressEvent&)> FileTransferProgress;
  // Where a logger built by newOptions writes (standard error when absent).
  // Not owned; must outlive the client.
  std::ostream* LogOutput = nullptr;

  // The clock of the client's timers and waits. Tests put a manual clock here;
  // everyone else leaves the real one.
  concurrency::Clock* clock = &concurrency::Clock::system();
};

using Option = std::function<void(Options&)>;

// The defaults, then each option in order; an emptied UserID goes back to
// "default-user"; without a Logger, one is built that writes JSON lines at
// info level (or console lines at debug level with Debug) to LogOutput.
Options newOptions(const std::vector<Option>& opts);

Option WithToken(std::string token);
Option WithServerAddr(std::string addr);
Option WithTransportType(std::string mode);
Option WithLogger(std::shared_ptr<logger::Logger> logger);
Option WithDeviceSecret(std::string secret);
Option WithDebug(bool debug);
Option WithECHConfig(std::vector<uint8_t> list);
Option WithDownloadDir(std::string dir);
Option WithFileTransferProgress(std::function<void(const FileTransferProgressEvent&)> fn);
Option WithInsecure();
Option WithGroups();

}  // namespace kandro::client
