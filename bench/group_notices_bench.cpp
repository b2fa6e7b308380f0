// What the app's group records cost.
//
// - BM_NoticeDecoding: decoding a mix of group notices (texts with entities,
//   membership events with bodies, results of "list" with 20 groups, typing)
//   into their records, against plain nlohmann::json parsing of the same
//   texts. Counter "x_plain_parse" is the decoding time over the parsing
//   time; the strict field checks and the body's re-written text are the
//   difference.
// - BM_RefreshWithSync: the app's GroupService refreshing 250 groups on the
//   loopback service (a "list", three "info" requests of 100, 100 and 50
//   rooms, and one sync pass that finds every group behind, so one history
//   page per group) against one "list" round trip of the same client
//   ("x_one_list"). The service never answers "more", so the sync's bound of
//   50 passes is not reached here (the unit tests cover it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/group_payloads.h"
#include "app/client/kandro_client.h"
#include "app/groups/group_service.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

std::vector<std::string> notices() {
  std::vector<std::string> out;
  for (int i = 0; i < 200; ++i) {
    out.push_back(json({{"type", "event"},
                        {"room", "g-1"},
                        {"sender", "bob"},
                        {"message_id", "m" + std::to_string(i)},
                        {"seq", i + 1},
                        {"ts", 1700000000000LL + i},
                        {"text", "a text of some length, with a link https://example.org/x"},
                        {"entities", {{{"type", "bold"}, {"offset", 0}, {"length", 6}}}}})
                      .dump());
    out.push_back(json({{"type", "event"},
                        {"room", "g-1"},
                        {"sender", "alice"},
                        {"message_id", "e" + std::to_string(i)},
                        {"seq", i + 1000},
                        {"kind", "member_added"},
                        {"body", {{"members", {"carol", "dave"}}, {"role", "member"}}}})
                      .dump());
    out.push_back(
        json({{"type", "typing"}, {"room", "g-1"}, {"user", "bob"}, {"state", "typing"}}).dump());
  }
  json groups = json::array();
  for (int g = 0; g < 20; ++g) {
    groups.push_back({{"room_id", "g-" + std::to_string(g)},
                      {"type", "group"},
                      {"name", "Group " + std::to_string(g)},
                      {"owner", "alice"},
                      {"members", 12},
                      {"role", "member"},
                      {"notify", true}});
  }
  for (int i = 0; i < 20; ++i) {
    out.push_back(
        json({{"type", "result"},
              {"result",
               {{"op", "list"}, {"req_id", std::to_string(i)}, {"ok", true}, {"groups", groups}}}})
            .dump());
  }
  return out;
}

void BM_NoticeDecoding(benchmark::State& state) {
  const std::vector<std::string> texts = notices();
  double decoding = 0, parsing = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& t : texts) {
      auto n = app::decodeGroupNotice(t);
      if (!n.ok()) std::abort();
      benchmark::DoNotOptimize(n);
    }
    auto mid = std::chrono::steady_clock::now();
    for (const std::string& t : texts) {
      json j = json::parse(t);
      benchmark::DoNotOptimize(j);
    }
    auto end = std::chrono::steady_clock::now();
    decoding += std::chrono::duration<double>(mid - start).count();
    parsing += std::chrono::duration<double>(end - mid).count();
  }
  const double n = static_cast<double>(state.iterations() * texts.size());
  state.counters["notices_per_s"] = n / decoding;
  state.counters["x_plain_parse"] = decoding / parsing;
}
BENCHMARK(BM_NoticeDecoding)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshWithSync(benchmark::State& state) {
  int argc = 1;
  char name[] = "group_notices_bench";
  char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  using app::testing_support::pumpUntil;

  kandro::testing::ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}};
  o.features = {"groups"};
  kandro::testing::TestService service(o);
  QTemporaryDir downloads;
  app::KandroClient::Config cfg;
  cfg.addr = QString::fromStdString(service.wsAddr());
  cfg.token = "tok-a";
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = downloads.path();
  cfg.userId = "alice";
  auto client = std::make_shared<app::KandroClient>(
      cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  auto connected = std::async(std::launch::async, [&] { return client->connect(); });
  if (!pumpUntil([&] {
        return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      }) ||
      !connected.get().ok()) {
    state.SkipWithError("cannot connect to the loopback service");
    return;
  }
  auto ctx = store::openInMemoryChatStore();
  store::StorageService storage;
  storage.configure(*ctx);
  state::testing::ManualClock clock(store::dateFromSeconds(1'700'000'000));
  app::AppNotifications notices;
  GroupService groups(storage, clock, notices);
  groups.attachClient(client);
  auto run = [&](const app::GroupOpPayload& op) {
    bool done = false;
    groups.channel().send(op, [&](app::GroupOpPayload reply) {
      if (!reply.succeeded()) std::abort();
      done = true;
    });
    if (!pumpUntil([&] { return done; })) std::abort();
  };
  for (int i = 0; i < 250; ++i) {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = "group";
    create.name = "Group " + std::to_string(i);
    run(create);
  }

  double refresh = 0, list = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool done = false;
    groups.sync().refreshList([&] { done = true; });
    if (!pumpUntil([&] { return done; })) std::abort();
    auto mid = std::chrono::steady_clock::now();
    run(app::GroupOpPayload("list", std::nullopt));
    auto end = std::chrono::steady_clock::now();
    refresh += std::chrono::duration<double>(mid - start).count();
    list += std::chrono::duration<double>(end - mid).count();
  }
  state.counters["refresh_ms"] = 1000.0 * refresh / static_cast<double>(state.iterations());
  state.counters["x_one_list"] = refresh / list;
  bool closed = false;
  client->close([&] { closed = true; });
  pumpUntil([&] { return closed; });
}
BENCHMARK(BM_RefreshWithSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kandro::groups
