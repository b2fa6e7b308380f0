// Creating a client: options, token source, Encrypted Client Hello state, the
// transport with the hooks that reach back into the client, and the send path.
#include <openssl/rand.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/session/client_cell.h"
#include "sdk/transport/factory/create_transport.h"

namespace kandro::client {

uint32_t newStreamSalt() {
  uint8_t b[4];
  if (RAND_bytes(b, sizeof b) == 1) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
  }
  return static_cast<uint32_t>(concurrency::Clock::system().unixNanos());
}

Client::Client(Options opts, std::shared_ptr<ClientTokenSource> tokens,
               std::shared_ptr<transport::ECHConfig> ech)
    : options_(std::move(opts)),
      logger_(options_.Logger),
      clock_(*options_.clock),
      session_(
          SessionEnv{hooks_, logger_, clock_, options_, ctx_,
                     [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                     [this](std::string name, std::function<void()> work) {
                       safeGo(std::move(name), std::move(work));
                     },
                     [this] {
                       if (auto keys = keys_.keyManager()) {
                         safeGo("e2eeKeys", [keys] { keys->start(); });
                       }
                     },
                     [this] { return resync_.RequestHistory(); },
                     [this](frame::FrameType type, const std::string& message) {
                       if (auto h = hooks_.onOperationError.get()) {
                         safeGo("onOperationError", [h, type, message] { h(type, message); });
                       }
                       account_.answers().failWaiter(type, message);
                     },
                     [this] { delivery_.flushOutbox(); },
                     [this] { return files_.abandonDownloads(); },
                     [this](const std::vector<std::string>& keys) { files_.downloadsLost(keys); },
                     [this] { return keys_.keyManager() != nullptr; }},
          std::move(tokens), std::move(ech)),
      sendPath_(SendPathEnv{
          logger_, clock_, [this](const std::string& id) { delivery_.outboxRefused(id); },
          [this](bool tooLarge) { calls_.countVideoSendFailure(tooLarge); },
          [this](uint32_t stream) -> std::shared_ptr<transport::Transport> {
            return calls_.escalations().mediaTransport(stream);
          },
          [this](size_t depth, bool dropped) { calls_.countAudioQueued(depth, dropped); }}),
      account_(AccountOpsEnv{clock_, ctx_, options_.DeviceSecret,
                             [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                             [this] { return keys_.deviceKeys(); }},
               AccountAnswersEnv{hooks_,
                                 [this](std::string name, std::function<void()> work) {
                                   safeGo(std::move(name), std::move(work));
                                 }}),
      keys_(KeysEnv{logger_, clock_,
                    [this](std::string name, std::function<void()> work) {
                      safeGo(std::move(name), std::move(work));
                    },
                    [this](std::string_view prefix) { return requests_.nextRequestId(prefix); },
                    [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                    [this](std::string name, std::function<void()> work) {
                      requests_.enqueueAnswer(std::move(name), std::move(work));
                    },
                    [this](KeysWiring& w) { wireKeys(w); }}),
      dedup_(*options_.clock),
      resync_(ResyncEnv{dedup_, logger_,
                        [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                        [this](std::string name, std::function<void()> work) {
                          safeGo(std::move(name), std::move(work));
                        }}),
      chatEvents_(ChatEventsEnv{hooks_, logger_, dedup_,
                                [this](std::string name, std::function<void()> work) {
                                  safeGo(std::move(name), std::move(work));
                                }}),
      files_(FilesEnv{
          hooks_, logger_, clock_, options_, ctx_, dedup_,
          [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
          [this](frame::FramePtr f, std::shared_ptr<const SendScope> scope) {
            return sendScoped(std::move(f), std::move(scope));
          },
          [this](concurrency::Signal epoch) { return sendPath_.openScope(std::move(epoch)); },
          [this](std::string name, std::function<void()> work) {
            safeGo(std::move(name), std::move(work));
          },
          [this] { return session_.epoch(); },
          [this](const std::string& id) { messages_.sentIDs().mark(id); },
          [this](const std::string& target) { return sealsFor(target); },
          [this](const std::string& target, const std::string& path, const std::string& name,
                 frame::MessageMediaEvent media) {
            return sendSealed(target, path, name, std::move(media));
          }}),
      requests_(RequestsEnv{
          hooks_, logger_, clock_, ctx_, session_.server(),
          [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
          [this](std::string name, std::function<void()> work) {
            return tasks_.spawn(std::move(name), std::move(work));
          },
          [this](std::string_view name, std::string_view what) { logFault(name, what); }}),
      delivery_(MessageDeliveryEnv{hooks_, logger_, sendPath_, timers_, ctx_,
                                   [this] {
                                     transport::Transport* t = session_.transport();
                                     return t && t->IsConnected();
                                   },
                                   [this](std::string name, std::function<void()> work) {
                                     safeGo(std::move(name), std::move(work));
                                   },
                                   [this](const std::string& name, std::function<void()> call) {
                                     groups_.groupCalls().add(name, std::move(call));
                                   }}),
      messages_(MessageRouterEnv{
          hooks_, logger_, clock_, session_.server(), delivery_,
          [this] { return session_.SelfID(); }, [this] { return session_.gate().refusal(); },
          [this] { return keys_.keyManager(); },
          [this](const std::string& target) { return sealsFor(target); },
          [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
          [this](std::string name, std::function<void()> work) {
            safeGo(std::move(name), std::move(work));
          }}),
      dispatch_(DispatchEnv{
          hooks_, logger_, session_.gate(), session_.server(), resync_, dedup_,
          [this] { return session_.SelfID(); },
          [this](const std::string& id) { return messages_.sentIDs().takeOwn(id); },
          [this] { return keys_.keyManager(); },
          [this] {
            // Direct messages held for the server's capabilities can be
            // decided now.
            if (keys_.keyManager()) safeGo("e2eeFlush", [this] { messages_.flushHeld(); });
          },
          [this](std::string_view name, std::string_view what) { logFault(name, what); }}),
      calls_(CallsEnv{
          hooks_, logger_, timers_,
          [this](std::string name, std::function<void()> work) {
            return tasks_.spawn(std::move(name), std::move(work));
          },
          [this](std::string_view name, std::string_view what) { logFault(name, what); },
          newStreamSalt(), &clock_, [this] { return keys_.deviceKeys(); },
          [this](const std::string& target, const std::string& kind,
                 std::span<const uint8_t> body) {
            return messages_.sendPlain(target, kind, body).status;
          },
          [this] { return session_.SelfID(); }, [this] { return session_.server().e2eeCall(); },
          [this] { return session_.server().keyframes(); },
          [this] { return session_.server().feedback(); },
          [this](const frame::Frame& f) {
            auto* urgent = transport::capability<transport::UrgentSender>(session_.transport());
            if (urgent == nullptr) return false;
            (void)urgent->SendFrameApart(f);
            return true;
          }}),
      relay_(RelayEnv{hooks_, logger_, clock_, timers_,
                      [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                      [this](std::string name, std::function<void()> work) {
                        safeGo(std::move(name), std::move(work));
                      }}),
      groups_(GroupsEnv{
          logger_, clock_, timers_, ctx_,
          [this] { return options_.Groups && session_.server().groups(); },
          [this] { return session_.SelfID(); },
          [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
          [this](const std::string& target, const std::string& kind,
                 std::span<const uint8_t> body) -> Result<std::string> {
            auto sent = messages_.sendMessage(target, "", kind, body);
            if (!sent.status.ok()) return sent.status;
            return sent.id;
          },
          [this](const std::string& id) { return messages_.sentIDs().sentRecently(id); },
          [this](const std::string& id) { return dedup_.checkAndMarkRecent(id); },
          [this](std::string name, std::function<void()> work) {
            return tasks_.spawn(std::move(name), std::move(work));
          },
          [this] { return keys_.deviceKeys(); }, [this] { return session_.server().e2eeGroup(); },
          [this](const std::string& target, const std::string& kind,
                 std::span<const uint8_t> body) {
            return messages_.sendPlain(target, kind, body).status;
          },
          [this](const std::string& group) { messages_.flushGroupSends(group); }}),
      timers_(*options_.clock),
      tasks_([this](std::string_view task, std::string_view what) { logFault(task, what); }) {
  std::tie(ctx_, cancel_) = concurrency::Context::withCancel(concurrency::Context::background());
  routeFrames();
  wireCallEscalations();
}

Client::~Client() { (void)Close(); }

Result<std::shared_ptr<Client>> newClientWith(
    const std::vector<Option>& optionList,
    const std::function<Result<std::unique_ptr<transport::Transport>>(const transport::Options&)>&
        makeTransport) {
  Options opts = newOptions(optionList);
  if (opts.Token.empty() && opts.UserID != "default-user") {
    return errors::make("JWT token must be provided");
  }
  auto cell = std::make_shared<ClientCell>();
  auto tokens = std::make_shared<ClientTokenSource>(opts.Token, *opts.clock);
  auto ech = std::make_shared<transport::ECHConfig>(opts.ECHConfig);

  transport::Options to;
  to.Addr = opts.Addr;
  to.Token = opts.Token;
  to.Insecure = opts.Insecure;
  to.Timeout = opts.Timeout;
  to.Mode = opts.Mode;
  to.ECH = ech;
  to.ResumeToken = opts.ResumeToken;
  to.Tokens = tokens;
  to.Features = [cell, groups = opts.Groups] {
    if (auto c = cell->use()) return c->session().featuresText();
    return std::string(groups ? "groups,keyframe_request,media_feedback"
                              : "keyframe_request,media_feedback");
  };
  to.AppState = [cell]() -> std::string {
    auto c = cell->use();
    return c ? c->session().appStateForTransport() : std::string();
  };
  to.OnSendFailed = [cell](std::span<const uint8_t> raw) {
    if (auto c = cell->use()) c->delivery().transportSendFailed(raw);
  };

  auto created = makeTransport(to);
  if (!created.ok()) return errors::wrap(created.error(), "failed to create transport");

  std::shared_ptr<Client> c(new Client(std::move(opts), tokens, ech));
  c->session_.attach(std::move(*created), c->options_.Mode.empty() || c->options_.Mode == "auto");
  transport::Transport* t = c->session_.transport();
  c->sendPath_.attach(*t);
  cell->set(c.get());

  t->OnFrame([cell](frame::FramePtr f) {
    if (auto cl = cell->use()) cl->dispatch_.handleIncoming(std::move(f));
  });
  t->OnMediaFrame([cell](frame::FramePtr f) {
    if (auto cl = cell->use()) cl->dispatch_.offerReceivedMedia(std::move(f));
  });
  c->installTransportHooks(cell);
  // The app's handle. The transport's hooks hold the client only while they
  // run; were the app's last handle dropped meanwhile, the client would be
  // destroyed on a transport task, which cannot wait for itself. Dropping the
  // last handle therefore closes the client and waits for the running hooks
  // on the app's own thread before the client itself is let go.
  return std::shared_ptr<Client>(c.get(), [inner = c, cell](Client*) mutable {
    (void)inner->Close();
    cell->retire();
    inner.reset();
  });
}

Result<std::shared_ptr<Client>> NewClient(const std::vector<Option>& opts) {
  return newClientWith(opts, transport::CreateTransport);
}

}  // namespace kandro::client
