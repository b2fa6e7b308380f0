// StorageService: set-up, the context, saving and the diagnostic log.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "app/store/storage_service.h"

namespace kandro::store {

std::string diagnosticClockText() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

void StorageService::configure(std::shared_ptr<ModelContext> context) {
  if (context_) {
    context_->removeWriteObserver(writeObserver_);
    context_->removeCommitObserver(commitObserver_);
  }
  context_ = std::move(context);
  // Whatever was logged named rows of another store.
  changes_.reset();
  if (context_) {
    writeObserver_ = context_->addWriteObserver(
        [this](const Model& model, ModelContext::Write how) { noteWrite(model, how); });
    commitObserver_ = context_->addCommitObserver([this] { endTransaction(); });
  }
}

StorageService::~StorageService() {
  if (context_) {
    context_->removeWriteObserver(writeObserver_);
    context_->removeCommitObserver(commitObserver_);
  }
}

ModelContext& StorageService::context() {
  if (!context_) {
    std::fputs(
        "StorageService.context accessed before configure() was called. Make sure "
        "ContentView.onAppear calls StorageService.shared.configure(context: modelContext)\n",
        stderr);
    std::abort();
  }
  return *context_;
}

std::string StorageService::localized(const std::string& key) const {
  return options_.localize ? options_.localize(key) : key;
}

void StorageService::logDiagnostic(const std::string& line) const {
  if (options_.diagnosticLog) options_.diagnosticLog(line);
}

Status StorageService::checkedSave() {
  Status s = context().save();
  if (s.ok()) {
    if (lastSaveFailed_)
      logDiagnostic("[" + diagnosticClockText() + "] [INFO] storage: saved again");
    lastSaveFailed_ = false;
    return s;
  }
  if (!lastSaveFailed_) {
    logDiagnostic("[" + diagnosticClockText() +
                  "] [ERROR] storage: changes could not be saved, kept to retry: " + s.message());
  }
  lastSaveFailed_ = true;
  if (options_.saveFailed) options_.saveFailed(s.message());
  // What the failed save wrote is still what the context shows.
  endTransaction();
  return s;
}

void StorageService::saveChanges() {
  // Reported inside; the changes stay pending for the next save.
  (void)checkedSave();
}

bool StorageService::hasUnsavedChanges() { return context().hasChanges(); }

}  // namespace kandro::store
