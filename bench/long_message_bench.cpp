// A chat holding one message of 1 MB of text, against the same chat whose
// last message is one line, in the real chat screen: each is opened, scrolled
// from the end to the top and back, and left for the other, three times. For
// each chat it prints the longest turn of the event loop (how long the main
// thread was busy at once: goal under 100 ms) and the resident set size after
// the rounds (goal: the long chat within 50 MB of the short one).
//
// Run it under Xvfb (`xvfb-run -a long_message_bench [picture.png]`); QT_QPA_PLATFORM=offscreen
// works too.
#include <algorithm>
#include <cstdio>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>

#include "bench/support/chat_screen_world.h"

namespace {

constexpr int kRounds = 3;

using kandro::bench::residentMb;

// The longest single turn of the event loop seen so far, in ms.
qint64 longest = 0;

void turn() {
  QElapsedTimer t;
  t.start();
  kandro::bench::turnEventLoop();
  longest = std::max(longest, t.elapsed());
}

void spin(int ms) { kandro::bench::spinFor(ms, turn); }

void scrollThrough(QQuickItem* list, bool towardsEnd) {
  kandro::bench::scrollThrough(list, towardsEnd, turn);
}

// The text a person pastes: words and lines, 1 MB of it.
QString megabyteOfText() {
  QString text;
  text.reserve(1 << 20);
  int line = 0;
  while (text.size() < (1 << 20)) {
    text += QStringLiteral("Line %1 of the long paste, with a few words to wrap. ").arg(++line);
    if (line % 7 == 0) text += u'\n';
  }
  text.truncate(1 << 20);
  return text;
}

struct Figures {
  qint64 longestMs = 0;
  double residentMb = 0;
};

}  // namespace

int main(int argc, char** argv) {
  kandro::bench::ChatScreenProgram program(argc, argv);
  kandro::bench::ChatScreenWorld& world = program.world;
  auto& fixture = world.fixture;
  QQuickView& view = program.view;
  const QString shortChat = fixture->makeChat(QStringLiteral("short"), 40);
  fixture->deliver(QStringLiteral("short"), QStringLiteral("One line."));
  const QString longChat = fixture->makeChat(QStringLiteral("long"), 40);
  fixture->deliver(QStringLiteral("long"), megabyteOfText());
  spin(200);

  view.show();
  auto open = [&](const QString& chatId) -> QQuickItem* {
    view.setSource(QUrl());
    turn();
    if (!world.load(view, chatId)) return nullptr;
    spin(1200);
    return qobject_cast<QQuickItem*>(view.rootObject()->property("messageList").value<QObject*>());
  };

  Figures figures[2];
  QElapsedTimer whole;
  whole.start();
  for (int round = 1; round <= kRounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      longest = 0;
      QElapsedTimer opening;
      opening.start();
      QQuickItem* list = open(which == 0 ? shortChat : longChat);
      if (list == nullptr) {
        std::fprintf(stderr, "long_message_bench: the chat screen did not load\n");
        return 1;
      }
      scrollThrough(list, false);
      scrollThrough(list, true);
      // A picture of the long message's middle, when asked for one.
      if (which == 1 && round == 1 && argc > 1) {
        list->setProperty("contentY", list->property("contentY").toDouble() - 20'000);
        spin(1500);
        view.grabWindow().save(QString::fromLocal8Bit(argv[1]));
        scrollThrough(list, true);
      }
      spin(300);
      figures[which].longestMs = std::max(figures[which].longestMs, longest);
      figures[which].residentMb = residentMb();
      std::printf("round %d, %s chat: longest turn %lld ms, %.1f MB resident\n", round,
                  which == 0 ? "short" : "1 MB", static_cast<long long>(longest),
                  figures[which].residentMb);
    }
  }
  std::printf("short chat: longest turn %lld ms, %.1f MB resident\n",
              static_cast<long long>(figures[0].longestMs), figures[0].residentMb);
  std::printf("1 MB chat: longest turn %lld ms, %.1f MB resident (%+.1f MB)\n",
              static_cast<long long>(figures[1].longestMs), figures[1].residentMb,
              figures[1].residentMb - figures[0].residentMb);
  std::printf("all rounds: %.1f s\n", static_cast<double>(whole.elapsed()) / 1000.0);
  view.setSource(QUrl());
  fixture.reset();
  return 0;
}
