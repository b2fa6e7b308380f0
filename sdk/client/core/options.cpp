#include "sdk/client/core/options.h"

#include <iostream>
#include <mutex>

#include <fmt/format.h>

#include "pkg/frame/json_writer.h"

namespace kandro::client {
namespace {

// The logger newOptions builds: one line per entry, as JSON ({"level", "ts",
// "msg", then the fields}) at info level and up, or as tab-separated console
// text at debug level and up.
class StreamLogger final : public logger::Logger {
 public:
  StreamLogger(std::ostream& out, bool debug) : out_(out), debug_(debug) {}

  void write(logger::Level level, std::string_view message,
             std::span<const logger::Field> fields) override {
    if (!debug_ && level == logger::Level::Debug) return;
    const double ts =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string line;
    if (debug_) {
      std::string name(logger::levelName(level));
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line = fmt::format("{:.6f}\t{}\t{}", ts, name, message);
      for (const auto& f : fields) line += fmt::format("\t{}={}", f.key, f.value);
    } else {
      frame::JsonWriter w;
      w.beginObject();
      w.key("level");
      w.string(logger::levelName(level));
      w.key("ts");
      w.raw(fmt::format("{:.6f}", ts));
      w.key("msg");
      w.string(message);
      for (const auto& f : fields) {
        w.key(f.key);
        w.string(f.value);
      }
      w.endObject();
      line = w.take();
    }
    std::lock_guard lk(mu_);
    out_ << line << '\n';
    out_.flush();
  }

 private:
  std::mutex mu_;
  std::ostream& out_;
  bool debug_;
};

}  // namespace

Options newOptions(const std::vector<Option>& opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  if (o.UserID.empty()) o.UserID = "default-user";
  if (!o.Logger) {
    std::ostream& out = o.LogOutput ? *o.LogOutput : std::cerr;
    o.Logger = std::make_shared<StreamLogger>(out, o.Debug);
  }
  if (o.clock == nullptr) o.clock = &concurrency::Clock::system();
  return o;
}

Option WithToken(std::string token) {
  return [token = std::move(token)](Options& o) { o.Token = token; };
}
Option WithServerAddr(std::string addr) {
  return [addr = std::move(addr)](Options& o) { o.Addr = addr; };
}
Option WithTransportType(std::string mode) {
  return [mode = std::move(mode)](Options& o) { o.Mode = mode; };
}
Option WithLogger(std::shared_ptr<logger::Logger> l) {
  return [l = std::move(l)](Options& o) { o.Logger = l; };
}
Option WithDeviceSecret(std::string secret) {
  return [secret = std::move(secret)](Options& o) { o.DeviceSecret = secret; };
}
Option WithDebug(bool debug) {
  return [debug](Options& o) { o.Debug = debug; };
}
Option WithECHConfig(std::vector<uint8_t> list) {
  return [list = std::move(list)](Options& o) { o.ECHConfig = list; };
}
Option WithDownloadDir(std::string dir) {
  return [dir = std::move(dir)](Options& o) { o.DownloadDir = dir; };
}
Option WithFileTransferProgress(std::function<void(const FileTransferProgressEvent&)> fn) {
  return [fn = std::move(fn)](Options& o) { o.FileTransferProgress = fn; };
}
Option WithInsecure() {
  return [](Options& o) { o.Insecure = true; };
}
Option WithGroups() {
  return [](Options& o) { o.Groups = true; };
}

}  // namespace kandro::client
