// The answer to the notification permission question, as the push side takes
// it: the answer is logged ("[Push] authorization granted=true"), and a
// granted permission registers the device for push on the main thread.
//
// This desktop has no remote push token source: registering runs the device
// registration of the chat view model, which sends a token only when one was
// stored.
//
// Thread safety: main thread only, like the launch prompts that call the
// sink. `registerForPush` runs later on the main thread, and not at all once
// `context` is gone.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace kandro::app {

// Writes "[Push] " + `text` to standard output.
void pushLog(const QString& text);

std::function<void(bool granted)> pushAuthorizationSink(QObject* context,
                                                        std::function<void()> registerForPush);

}  // namespace kandro::app
