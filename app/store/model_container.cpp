#include "app/store/model_container.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "app/store/chat_store.h"

namespace kandro::store {
namespace {

std::optional<std::filesystem::path> dataHome() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    std::filesystem::path p(xdg);
    if (p.is_absolute()) return p;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

void writeSystemLog(const ModelContainerOptions& options, const std::string& line) {
  if (options.systemLog) {
    options.systemLog(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

ModelContainer::ModelContainer(std::shared_ptr<ModelContext> mainContext,
                               std::filesystem::path storeURL,
                               std::optional<std::string> historyUnavailableReason,
                               bool readOnlyCopy)
    : mainContext_(std::move(mainContext)),
      storeURL_(std::move(storeURL)),
      reason_(std::move(historyUnavailableReason)),
      readOnlyCopy_(readOnlyCopy) {}

Result<std::filesystem::path> chatStoreURL() {
  auto home = dataHome();
  if (!home) return errors::make("storage: the data folder could not be found");
  const std::filesystem::path folder = *home / "kandro";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return errors::format("storage: the data folder could not be created: {}: {}", folder.string(),
                          ec.message());
  }
  return folder / kChatStoreFileName;
}

Result<std::shared_ptr<ModelContainer>> makeSharedModelContainer(
    const std::filesystem::path& url, const ModelContainerOptions& options) {
  auto opening = openChatStoreForApp(url);
  if (!opening.ok()) return errors::wrap(opening.error(), "storage: in-memory store");
  if (!opening->problem)
    return std::make_shared<ModelContainer>(opening->context, url, std::nullopt);

  // Nothing below touches the file: the next start tries it again.
  const std::string& reason = *opening->problem;
  writeSystemLog(options, kHistoryUnavailableSystemLog + reason);
  if (options.diagnosticLog) options.diagnosticLog(kHistoryUnavailableDiagnosticLog + reason);
  auto container = std::make_shared<ModelContainer>(opening->context, std::filesystem::path(),
                                                    reason, opening->readOnlyCopy);
  if (options.historyUnavailable) options.historyUnavailable(reason);
  return container;
}

Result<std::shared_ptr<ModelContainer>> sharedModelContainer(const ModelContainerOptions& options) {
  // Made once and kept for the life of the process; never destroyed, so a
  // context handed out stays valid through static destruction.
  static std::once_flag once;
  static Result<std::shared_ptr<ModelContainer>>* shared = nullptr;
  std::call_once(once, [&options] {
    auto url = chatStoreURL();
    shared = new Result<std::shared_ptr<ModelContainer>>(
        url.ok() ? makeSharedModelContainer(*url, options)
                 : Result<std::shared_ptr<ModelContainer>>(url.error()));
  });
  return *shared;
}

std::optional<std::string> historyUnavailableReason() {
  auto container = sharedModelContainer();
  if (!container.ok()) return std::nullopt;
  return (*container)->historyUnavailableReason();
}

}  // namespace kandro::store
