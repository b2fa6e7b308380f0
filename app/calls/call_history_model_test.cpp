// The call history's list model on a real store, under the model tester:
// newest first, the search, the selection and the deletions, and calling
// back through the call model.
#include "app/calls/call_history_model.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLocale>

#include "app/calls/call_state_driver.h"
#include "app/calls/call_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/store_test_support.h"

namespace kandro::calls {
namespace {

// A call model on the store, with its own clock, a recording client and
// counted sounds.
struct CallSide {
  explicit CallSide(store::StorageService& storage) : vm(deps(storage, clock), client) {}
  static CallViewModelDeps deps(store::StorageService& storage,
                                state::testing::ManualClock& clock) {
    CallViewModelDeps d;
    d.clock = &clock;
    d.storage = &storage;
    d.sounds = std::make_shared<testing::CountingSounds>();
    return d;
  }
  state::testing::ManualClock clock{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<testing::RecordingCallClient> client =
      std::make_shared<testing::RecordingCallClient>();
  CallViewModel vm;
};

class CallHistoryModelTest : public store::testing::StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    model_.setStorage(&s());
  }

  QString add(const std::string& peer, double at, const std::string& status, bool outgoing = true) {
    auto e = store::CallHistoryEntry::make(store::Uuid::random(), peer, "audio", outgoing,
                                           store::dateFromSeconds(at), 61, status, false);
    ctx().insert(e);
    s().saveChanges();
    return QString::fromStdString(e->id().toString());
  }

  QStringList shown() const {
    QStringList out;
    for (int i = 0; i < model_.rowCount(); ++i) {
      out << model_.data(model_.index(i), CallHistoryModel::PeerIdRole).toString();
    }
    return out;
  }

  std::vector<std::string> stored() {
    std::vector<std::string> out;
    auto rows = ctx().fetch<store::CallHistoryEntry>();
    for (const auto& e : rows.value()) {
      out.push_back(e->peerKandroId());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  CallHistoryModel model_;
  QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(CallHistoryModelTest, NewestFirstWithTheRowsTexts) {
  add("old", 100, "missed", false);
  add("new", 300, "completed");
  add("mid", 200, "something else");
  model_.reload();
  EXPECT_EQ(shown(), QStringList({"new", "mid", "old"}));
  const QModelIndex mid = model_.index(1);
  // An unknown status reads as a completed call.
  EXPECT_EQ(model_.data(mid, CallHistoryModel::DetailTextRole), "1:01");
  EXPECT_EQ(model_.data(mid, CallHistoryModel::IconColorRole), "blue");
  EXPECT_EQ(model_.data(model_.index(2), CallHistoryModel::DetailTextRole), "Missed");
  EXPECT_EQ(model_.storedCount(), 3);
}

// The time of day is hours and minutes, never seconds, whatever the
// system's own default locale writes.
TEST_F(CallHistoryModelTest, TheTimeOfDayShowsHoursAndMinutes) {
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  const QDateTime when(QDate(2026, 3, 4), QTime(14, 29, 39));
  add("peer", static_cast<double>(when.toSecsSinceEpoch()), "completed");
  model_.reload();
  const QString text = model_.data(model_.index(0), CallHistoryModel::TimeTextRole).toString();
  QLocale::setDefault(before);
  EXPECT_TRUE(text.contains("29")) << text.toStdString();
  EXPECT_FALSE(text.contains("39")) << text.toStdString();
}

TEST_F(CallHistoryModelTest, SelectionDeletesOnlyWhatTheSearchShows) {
  const QString a = add("anna", 300, "completed");
  const QString b = add("anders", 200, "completed");
  const QString c = add("carl", 100, "completed");
  model_.reload();
  model_.longPress(a);
  model_.tap(b);
  model_.tap(c);
  model_.setSearchText("AN");
  EXPECT_EQ(shown(), QStringList({"anna", "anders"}));
  EXPECT_EQ(model_.title(), "3 selected");
  model_.deleteSelected();
  EXPECT_FALSE(model_.isSelecting());
  EXPECT_EQ(stored(), std::vector<std::string>{"carl"});
  EXPECT_EQ(model_.searchText(), "AN") << "the search stays";
}

TEST_F(CallHistoryModelTest, DeleteFoundAndClearAll) {
  add("anna", 300, "completed");
  add("anders", 200, "missed");
  add("carl", 100, "completed");
  model_.reload();
  EXPECT_EQ(model_.dialogTitle(), "Clear all call history? This cannot be undone.");
  model_.setSearchText("an");
  EXPECT_EQ(model_.dialogTitle(), "Delete 2 call(s)? This cannot be undone.");
  model_.deleteFound();
  EXPECT_EQ(stored(), std::vector<std::string>{"carl"});
  EXPECT_EQ(model_.searchText(), "");
  EXPECT_EQ(shown(), QStringList({"carl"}));
  model_.clearAll();
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(model_.rowCount(), 0);
}

TEST_F(CallHistoryModelTest, CallsBackOnlyWhenConnectedAndFree) {
  CallSide side(s());
  auto& clock = side.clock;
  auto& client = side.client;
  auto& vm = side.vm;
  const QString a = add("anna", 300, "completed");
  model_.reload();
  model_.setCallVM(&vm);

  model_.tap(a);
  EXPECT_TRUE(client->with("start").empty()) << "not connected";
  model_.setConnected(true);
  CallStateDriver::assign(vm, CallState::active({"c1", "bob", "room", "audio", 7}, false));
  EXPECT_FALSE(model_.canCallBack());
  model_.tap(a);
  EXPECT_TRUE(client->with("start").empty()) << "a call runs";
  CallStateDriver::assign(vm, CallState::ended("ended"));
  model_.tap(a);
  const std::string room = s().chats().chat("anna")->id().toString();
  std::string upper = room;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(client->with("start"), std::vector<std::string>{"start anna " + upper + " audio"});
}

// A call that ends before it could ring here (its cancel came with its
// invite, as when the app signs in after the call was given up) is recorded
// without any change of the call state: the open list shows it all the same.
TEST_F(CallHistoryModelTest, AMissedCallThatNeverRangShowsInTheOpenList) {
  CallSide side(s());
  auto& clock = side.clock;
  auto& client = side.client;
  auto& vm = side.vm;
  model_.setCallVM(&vm);
  model_.reload();
  ASSERT_EQ(model_.rowCount(), 0);

  vm.signalling().onCallInvite("c1", "anna", "room", "audio");
  vm.signalling().handleCallCancelled("c1", "timeout");
  clock.advance(1);
  ASSERT_TRUE(vm.callState().is(CallState::Case::idle));
  EXPECT_EQ(shown(), QStringList{"anna"});
  EXPECT_EQ(stored(), std::vector<std::string>{"anna"});
}

}  // namespace
}  // namespace kandro::calls
