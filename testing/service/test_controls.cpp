#include "testing/service/test_controls.h"

#include "testing/service/service_core.h"

namespace kandro::testing {

namespace {
constexpr uint16_t kData = 3, kRoomMessage = 21;
}  // namespace

void TestControls::refuseNextAuth(int count, std::string message) {
  std::lock_guard lk(mu_);
  for (int i = 0; i < count; ++i) nextAuthRefusals_.push_back(message);
}

void TestControls::refuseToken(const std::string& token) {
  std::lock_guard lk(mu_);
  refusedTokens_.insert(token);
}

std::optional<std::string> TestControls::takeAuthRefusal(const std::string& token) {
  std::lock_guard lk(mu_);
  if (!nextAuthRefusals_.empty()) {
    std::string message = std::move(nextAuthRefusals_.front());
    nextAuthRefusals_.pop_front();
    return message;
  }
  if (refusedTokens_.count(token) > 0) return std::string("authentication failed");
  return std::nullopt;
}

void TestControls::failMode(const std::string& mode, bool failed) {
  std::lock_guard lk(mu_);
  if (failed) {
    failedModes_.insert(mode);
  } else {
    failedModes_.erase(mode);
  }
}

bool TestControls::failsMode(const std::string& mode) {
  std::lock_guard lk(mu_);
  return failedModes_.count(mode) != 0;
}

void TestControls::answerNextAuth(std::vector<RawFrame> frames) {
  std::lock_guard lk(mu_);
  nextAuthAnswer_ = std::move(frames);
}

std::optional<std::vector<TestControls::RawFrame>> TestControls::takeAuthAnswer() {
  std::lock_guard lk(mu_);
  return std::exchange(nextAuthAnswer_, std::nullopt);
}

void TestControls::dropOnNextMessage(const std::string& user, Drop at) {
  std::lock_guard lk(mu_);
  drops_[user] = at;
}

void TestControls::swallowNext(const std::string& user, const std::string& kind, int count) {
  std::lock_guard lk(mu_);
  swallows_[{user, kind}] += count;
}

bool TestControls::takeSwallow(const std::string& user, const std::string& kind) {
  std::lock_guard lk(mu_);
  auto it = swallows_.find({user, kind});
  if (it == swallows_.end()) return false;
  if (--it->second <= 0) swallows_.erase(it);
  return true;
}

void TestControls::holdBack(const std::string& user, const std::string& kind) {
  std::lock_guard lk(mu_);
  holds_.insert({user, kind});
}

bool TestControls::holdsBack(const std::string& user, const std::string& kind) {
  std::lock_guard lk(mu_);
  return holds_.count({user, kind}) != 0;
}

void TestControls::stopHoldingBack(const std::string& user, const std::string& kind) {
  std::lock_guard lk(mu_);
  holds_.erase({user, kind});
}

void TestControls::refuseMessagesOf(const std::string& user, std::string reason) {
  std::lock_guard lk(mu_);
  if (reason.empty()) {
    refusedSenders_.erase(user);
  } else {
    refusedSenders_[user] = std::move(reason);
  }
}

std::optional<std::string> TestControls::messageRefusal(const std::string& user) {
  std::lock_guard lk(mu_);
  auto it = refusedSenders_.find(user);
  if (it == refusedSenders_.end()) return std::nullopt;
  return it->second;
}

void TestControls::withholdFeature(const std::string& feature, bool withheld) {
  std::lock_guard lk(mu_);
  if (withheld) {
    withheld_.insert(feature);
  } else {
    withheld_.erase(feature);
  }
}

std::vector<std::string> TestControls::helloFeatures(const std::vector<std::string>& features) {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (const auto& f : features) {
    if (withheld_.count(f) == 0) out.push_back(f);
  }
  return out;
}

void TestControls::loseVideoFrame(uint32_t stream, uint32_t seq) {
  std::lock_guard lk(mu_);
  lostVideo_.insert({stream, seq});
}

bool TestControls::losesVideo(uint32_t stream, uint32_t seq) {
  std::lock_guard lk(mu_);
  return lostVideo_.count({stream, seq}) != 0;
}

void TestControls::loseMediaAtRandom(double fraction, uint32_t seed) {
  std::lock_guard lk(mu_);
  mediaLoss_ = fraction;
  mediaLossDraw_.seed(seed);
}

bool TestControls::losesMediaAtRandom() {
  std::lock_guard lk(mu_);
  if (mediaLoss_ <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(mediaLossDraw_) < mediaLoss_;
}

void TestControls::redirectAnswers(std::optional<CallRedirectTarget> target) {
  std::lock_guard lk(mu_);
  redirect_ = std::move(target);
}

std::optional<CallRedirectTarget> TestControls::answerRedirect() {
  std::lock_guard lk(mu_);
  return redirect_;
}

TestControls::Drop TestControls::takeDrop(const std::string& user, uint16_t type) {
  if (user.empty() || (type != kData && type != kRoomMessage)) return Drop::None;
  std::lock_guard lk(mu_);
  auto it = drops_.find(user);
  if (it == drops_.end()) return Drop::None;
  Drop at = it->second;
  drops_.erase(it);
  return at;
}

std::vector<std::shared_ptr<Session>> ServiceCore::liveSessionsOf(const std::string& user) const {
  std::vector<std::shared_ptr<Session>> live;
  std::lock_guard lk(mu_);
  for (const auto& r : records_) {
    if (r.user != user || r.closed) continue;
    auto it = sessions_.find(r.id);
    if (it == sessions_.end()) continue;
    if (auto s = it->second.lock()) live.push_back(std::move(s));
  }
  return live;
}

size_t ServiceCore::dropUser(const std::string& user) {
  const auto live = liveSessionsOf(user);
  for (auto& s : live) s->drop();
  return live.size();
}

size_t ServiceCore::sendRaw(const std::string& user, uint16_t type, std::string_view payload) {
  const auto live = liveSessionsOf(user);
  for (auto& s : live) s->sendFrame(encodeFrame(type, 0, 0, payload));
  return live.size();
}

bool ServiceCore::dropSession(uint64_t id) {
  auto s = session(id);
  if (!s) return false;
  s->drop();
  return true;
}

}  // namespace kandro::testing
