#include "app/profile/privacy_settings_model.h"

#include <QSettings>
#include <QSignalSpy>

#include "app/people/contacts/block_list.h"
#include "app/people/profiles/profile_test_support.h"
#include "app/platform/app_paths.h"

namespace kandro::profile {
namespace {

using testing_support::ProfileServiceFixture;
using testing_support::pumpUntil;

class PrivacySettingsModelTest : public ProfileServiceFixture {
 protected:
  std::unique_ptr<contacts::BlockList> blockList() {
    const QString file = settingsDir.filePath("settings.ini");
    return std::make_unique<contacts::BlockList>(
        [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); });
  }

  // The hide flags of every presence-privacy change `user` sent, in order.
  std::vector<bool> hideFlagsSent(const std::string& user) const {
    std::vector<bool> out;
    for (const auto& r : service->core().snapshot()) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) {
        if (f.type != 41) continue;
        const auto body = nlohmann::json::parse(f.payload, nullptr, false);
        if (!body.is_object() || body.value("op", "") != "privacy") continue;
        const auto privacy = body.find("privacy");
        if (privacy != body.end() && privacy->is_object() && privacy->contains("hide_activity"))
          out.push_back((*privacy)["hide_activity"].get<bool>());
      }
    }
    return out;
  }

  QTemporaryDir settingsDir;
};

TEST_F(PrivacySettingsModelTest, ReadReceiptsDefaultOnAndStored) {
  app::openUserSettings()->remove("readReceiptsEnabled");
  PrivacySettingsModel model;
  EXPECT_TRUE(model.readReceipts());
  QSignalSpy changed(&model, &PrivacySettingsModel::readReceiptsChanged);
  model.setReadReceipts(false);
  EXPECT_FALSE(model.readReceipts());
  EXPECT_EQ(app::openUserSettings()->value("readReceiptsEnabled").toString(), "false");
  EXPECT_EQ(changed.count(), 1);
  model.setReadReceipts(true);
  EXPECT_TRUE(PrivacySettingsModel().readReceipts());
}

TEST_F(PrivacySettingsModelTest, ActivitySwitchSendsTheHideFlagAndFlipsOnceSent) {
  auto blocks = blockList();
  PrivacySettingsModel model;
  model.setBlockList(blocks.get());

  // Signed out: nothing is sent and nothing changes.
  model.setShowActivity(false);
  EXPECT_TRUE(model.showActivity());
  EXPECT_FALSE(model.available());
  EXPECT_EQ(model.blockedCount(), 0);

  auto client = connect("alice");
  blocks->load(client, "alice");
  ASSERT_TRUE(pumpUntil([&] { return model.available(); }));
  model.setShowActivity(false);
  EXPECT_FALSE(model.showActivity());
  model.setShowActivity(true);
  EXPECT_TRUE(model.showActivity());
  ASSERT_TRUE(pumpUntil([&] { return hideFlagsSent("alice").size() == 2; }));
  EXPECT_EQ(hideFlagsSent("alice"), (std::vector<bool>{true, false}));

  // The choice is kept under the user's key.
  model.setShowActivity(false);
  auto again = blockList();
  again->load(nullptr, "alice");
  EXPECT_TRUE(again->hideActivity());
}

}  // namespace
}  // namespace kandro::profile
