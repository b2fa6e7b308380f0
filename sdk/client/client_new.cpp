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
      tokens_(std::move(tokens)),
      ech_(std::move(ech)),
      sendPath_(SendPathEnv{logger_, clock_,
                            [this](const std::string& id) { delivery_.outboxRefused(id); },
                            [this](bool tooLarge) { calls_.countVideoSendFailure(tooLarge); }}),
      session_(options_.ResumeToken),
      accountAnswers_(AccountAnswersEnv{hooks_,
                                        [this](std::string name, std::function<void()> work) {
                                          safeGo(std::move(name), std::move(work));
                                        }}),
      sentIDs_(*options_.clock),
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
      files_(FilesEnv{hooks_, logger_, clock_, options_, ctx_, dedup_,
                      [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                      [this](std::string name, std::function<void()> work) {
                        safeGo(std::move(name), std::move(work));
                      },
                      [this] { return sessionEpoch(); },
                      [this](const std::string& id) { markSentMessageID(id); }}),
      requests_(RequestsEnv{
          hooks_, logger_, clock_, ctx_, server_,
          [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
          [this](std::string name, std::function<void()> work) {
            return tasks_.spawn(std::move(name), std::move(work));
          },
          [this](std::string_view name, std::string_view what) { logFault(name, what); }}),
      delivery_(MessageDeliveryEnv{
          hooks_, logger_, sendPath_, timers_, ctx_,
          [this] { return transport_ && transport_->IsConnected(); },
          [this](std::string name, std::function<void()> work) {
            safeGo(std::move(name), std::move(work));
          },
          [this](std::string name, std::function<void()> work) {
            return tasks_.spawn(std::move(name), std::move(work));
          },
          [this](std::string_view name, std::string_view what) { logFault(name, what); }}),
      calls_(
          CallsEnv{hooks_, logger_, timers_,
                   [this](std::string name, std::function<void()> work) {
                     return tasks_.spawn(std::move(name), std::move(work));
                   },
                   [this](std::string_view name, std::string_view what) { logFault(name, what); },
                   newStreamSalt()}),
      relay_(RelayEnv{hooks_, logger_, clock_, timers_,
                      [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); },
                      [this](std::string name, std::function<void()> work) {
                        safeGo(std::move(name), std::move(work));
                      }}),
      timers_(*options_.clock),
      tasks_([this](std::string_view task, std::string_view what) { logFault(task, what); }) {
  std::tie(ctx_, cancel_) = concurrency::Context::withCancel(concurrency::Context::background());
  routeFrames();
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
    if (auto c = cell->use()) return c->featuresTextForTransport();
    return std::string(groups ? "groups,keyframe_request,media_feedback"
                              : "keyframe_request,media_feedback");
  };
  to.AppState = [cell]() -> std::string {
    auto c = cell->use();
    return c ? c->appStateForTransport() : std::string();
  };
  to.OnSendFailed = [cell](std::span<const uint8_t> raw) {
    if (auto c = cell->use()) c->transportSendFailed(raw);
  };

  auto created = makeTransport(to);
  if (!created.ok()) return errors::wrap(created.error(), "failed to create transport");

  std::shared_ptr<Client> c(new Client(std::move(opts), tokens, ech));
  c->transport_ = std::move(*created);
  c->sendPath_.attach(*c->transport_);
  c->transportPreConnected_ = c->options_.Mode.empty() || c->options_.Mode == "auto";
  cell->set(c.get());

  c->transport_->OnFrame([cell](frame::FramePtr f) {
    if (auto cl = cell->use()) cl->handleIncoming(std::move(f));
  });
  c->transport_->OnMediaFrame([cell](frame::FramePtr f) {
    if (auto cl = cell->use()) cl->offerReceivedMedia(std::move(f));
  });
  c->installTransportHooks(cell);
  // The app's handle. The transport's hooks reach the client only through the
  // cell, never owning it: dropping the last handle closes the client, waits
  // for the hooks still running, and only then lets the client go, on the
  // app's own thread rather than on a transport task, which cannot wait for
  // itself.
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
