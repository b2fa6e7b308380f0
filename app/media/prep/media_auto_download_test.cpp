// The auto-download rules over a path source driven by the test, and the
// mapping of NetworkManager's values.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/media/prep/media_auto_download.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::media {
namespace {

class HandSource : public NetworkPathSource {
 public:
  explicit HandSource(NetworkPathSource::Report* out) : out_(out) {}
  void start(Report report) override { *out_ = std::move(report); }

 private:
  NetworkPathSource::Report* out_;
};

struct Expect {
  bool photo, voice, gif, sticker, videoNote, video;
};

void expectAnswers(const MediaAutoDownload& rules, const Expect& e) {
  EXPECT_EQ(rules.shouldAutoDownload("photo"), e.photo);
  EXPECT_EQ(rules.shouldAutoDownload("voice"), e.voice);
  EXPECT_EQ(rules.shouldAutoDownload("gif"), e.gif);
  EXPECT_EQ(rules.shouldAutoDownload("sticker"), e.sticker);
  EXPECT_EQ(rules.shouldAutoDownload("video_note"), e.videoNote);
  EXPECT_EQ(rules.shouldAutoDownload("video"), e.video);
  for (const char* other : {"Photo", "file", "", "voice "}) {
    EXPECT_FALSE(rules.shouldAutoDownload(other)) << other;
  }
}

TEST(MediaAutoDownload, DecisionTableByPathAndSetting) {
  struct Case {
    const char* name;
    std::optional<NetworkPath> path;
    std::optional<QVariant> cellular;
    Expect expect;
  };
  const Case cases[] = {
      {"before any report", std::nullopt, std::nullopt, {1, 1, 1, 1, 1, 1}},
      {"wi-fi", NetworkPath{true, false, false}, std::nullopt, {1, 1, 1, 1, 1, 1}},
      {"hotspot, no setting", NetworkPath{true, true, false}, std::nullopt, {1, 1, 1, 1, 1, 0}},
      {"hotspot, setting on", NetworkPath{true, true, false}, true, {1, 1, 1, 1, 1, 1}},
      {"hotspot, setting not a Boolean", NetworkPath{true, true, false}, "yes", {1, 1, 1, 1, 1, 0}},
      {"constrained", NetworkPath{true, false, true}, false, {1, 1, 1, 1, 0, 0}},
      {"constrained, setting on", NetworkPath{true, false, true}, true, {1, 1, 1, 1, 0, 1}},
      {"offline", NetworkPath{false, false, false}, std::nullopt, {1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = app::openUserSettings();
    settings->remove(app::stored::kVideosOnCellular.key);
    if (c.cellular) settings->setValue(app::stored::kVideosOnCellular.name(), *c.cellular);
    settings->sync();
    NetworkPathSource::Report report;
    MediaAutoDownload rules(std::make_unique<HandSource>(&report), nullptr);
    ASSERT_TRUE(report);
    if (c.path) report(*c.path);
    expectAnswers(rules, c.expect);
  }
  app::openUserSettings()->remove(app::stored::kVideosOnCellular.key);
}

TEST(MediaAutoDownload, NoSourceIsCheapAndUnconstrained) {
  MediaAutoDownload rules(nullptr, nullptr);
  expectAnswers(rules, {1, 1, 1, 1, 1, 1});
}

TEST(MediaAutoDownload, EverySatisfiedReportTellsNetworkAvailable) {
  int told = 0;
  NetworkPathSource::Report report;
  {
    MediaAutoDownload rules(std::make_unique<HandSource>(&report), [&told] { ++told; });
    report({true, false, false});
    report({true, false, false});
    report({false, false, false});
    EXPECT_EQ(told, 2);
  }
  // A report after the rules are gone touches nothing and tells nobody.
  report({true, false, false});
  EXPECT_EQ(told, 2);
}

TEST(MediaAutoDownload, NetworkManagerValues) {
  struct Case {
    std::uint32_t state, metered;
    bool satisfied, expensive;
  };
  // State: 20 disconnected, 40 connecting, 50/60/70 connected local/site/global.
  // Metered: 0 unknown, 1 yes, 2 no, 3 guess-yes, 4 guess-no.
  const Case cases[] = {
      {70, 2, true, false},  {70, 1, true, true},  {60, 3, true, true},  {50, 4, true, false},
      {40, 0, false, false}, {20, 1, false, true}, {70, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.metered));
    const NetworkPath p = networkManagerPath(c.state, c.metered);
    EXPECT_EQ(p.satisfied, c.satisfied);
    EXPECT_EQ(p.expensive, c.expensive);
    EXPECT_FALSE(p.constrained);
  }
}

}  // namespace
}  // namespace kandro::media
