#include "app/chat/composer/send_key_setting.h"

#include <gtest/gtest.h>

#include <array>

#include <QSignalSpy>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::chat {
namespace {

TEST(SubmitsOnKey, ReturnSendsOnlyByTheChoiceCtrlAlwaysShiftNever) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool off;  // the answer while the choice is off
    bool on;   // and while it is on
  };
  const std::array<Case, 9> cases{{
      {"return", Qt::Key_Return, Qt::NoModifier, false, true},
      {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, false, true},
      {"ctrl return", Qt::Key_Return, Qt::ControlModifier, true, true},
      {"ctrl keypad enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true, true},
      {"shift return", Qt::Key_Return, Qt::ShiftModifier, false, false},
      {"ctrl shift return", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, false},
      {"alt return", Qt::Key_Return, Qt::AltModifier, false, true},
      {"letter", Qt::Key_A, Qt::NoModifier, false, false},
      {"ctrl letter", Qt::Key_S, Qt::ControlModifier, false, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(submitsOnKey(c.key, c.modifiers, false), c.off);
    EXPECT_EQ(submitsOnKey(c.key, c.modifiers, true), c.on);
  }
}

TEST(SendKeySetting, IsOffWhenAbsentAndKeepsTheChoiceInTheUserSettings) {
  app::openUserSettings()->remove(app::stored::kSendWithReturn.key);
  SendKeySetting setting(nullptr);
  setting.reload();
  EXPECT_FALSE(setting.sendWithReturn());
  EXPECT_EQ(setting.tooltip(), "Send with Ctrl+Enter");
  EXPECT_EQ(setting.modifierEntry(), "Send with Ctrl+Enter");
  EXPECT_EQ(setting.returnEntry(), "Send with Enter");

  QSignalSpy changed(&setting, &SendKeySetting::changed);
  setting.setSendWithReturn(true);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(app::openUserSettings()->value(app::stored::kSendWithReturn.key).toBool());
  EXPECT_EQ(setting.tooltip(), "Send with Enter");

  // Choosing the entry that is already on leaves it on and announces nothing.
  setting.setSendWithReturn(true);
  EXPECT_EQ(changed.count(), 1);

  // A choice stored elsewhere is picked up on reload.
  app::openUserSettings()->setValue(app::stored::kSendWithReturn.name(), false);
  setting.reload();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(setting.sendWithReturn());
}

}  // namespace
}  // namespace kandro::chat
