/*
 * Serves the battery readings over HTTP as a Prometheus target. Exporter owns the session: Open
 * reads the machine's identity and makes the first refresh, then a refresh thread repeats it every
 * interval and publishes each result as an immutable snapshot behind a mutex. The HTTP handlers
 * run on a BoundedPool of four workers and only render the latest snapshot. Serve parses the
 * arguments, opens the exporter, sets the server's limits and handlers, binds, prints the address,
 * then starts refreshing and listening, and on stop tears down the server before the refresh
 * thread.
 */
#include "cli/serve_command.h"

#include "cli/cli_session.h"
#include "cli/metrics_text.h"
#include "interp/health_verdict.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace cli {

const char kServeHelp[] =
    "Serves the readings as Prometheus metrics over HTTP until Ctrl+C or SIGTERM:\n"
    "  /metrics  the Prometheus text format (OpenMetrics when the scraper's Accept header asks)\n"
    "  /healthz  \"ok\" while refreshes succeed, 503 when the data are stale\n"
    "  /         a short page naming the machine\n"
    "The EC is read every S seconds (default 1) by a refresh of its own; a scrape only renders\n"
    "the latest refresh and never waits for the EC. A value that could not be read has no\n"
    "sample. --listen (default 127.0.0.1:9477; [ADDR]:PORT for IPv6, port 0 picks a free one)\n"
    "is the only way to listen beyond this computer. GET and HEAD only; nothing is written to\n"
    "the EC. The first line of output names the address served.\n";

namespace {

using Clock = std::chrono::steady_clock;

// How the server protects itself: requests are small, their headers arrive in time, and a fixed
// number of connections is served at once while a bounded number waits.
constexpr std::size_t kWorkers = 4;
constexpr std::size_t kQueuedConnections = 64;
// Used twice: as the server's payload limit and by the Content-Length check before routing.
constexpr std::size_t kMaxPayload = 1024;
constexpr std::time_t kReadTimeoutSeconds = 2;
constexpr std::time_t kWriteTimeoutSeconds = 2;
constexpr std::time_t kKeepAliveSeconds = 5;
constexpr std::size_t kKeepAliveRequests = 100;

// Connections go to a fixed set of workers; when the waiting line is full, accepting pauses (the
// kernel's backlog holds the next ones) instead of opening ever more sockets.
class BoundedPool final : public httplib::TaskQueue {
 public:
  // The workers start at once and wait in Work for jobs.
  BoundedPool() {
    for (std::size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { Work(); });
  }
  // On a second shutdown the threads are no longer joinable, so it only sets the flag again.
  ~BoundedPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks the accepting thread while 64 connections wait, so no further socket is accepted
    // until a worker takes one; stopping ends the wait.
    notFull_.wait(lock, [&] { return jobs_.size() < kQueuedConnections || stopping_; });
    jobs_.push_back(std::move(job));
    notEmpty_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        // While stopping, workers still drain the queue before returning, so connections already
        // queued get their answer.
        if (jobs_.empty()) return;  // stopping, and every accepted socket was answered
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // One slot has just been freed, so one blocked enqueue can proceed.
      notFull_.notify_one();
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// Wall-clock seconds, used for the refresh time a snapshot carries and the scrape's own time, so
// Healthy compares like with like; durations use the steady clock instead.
double UnixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The page embeds machine name, backend and EC version as element text; these four characters are
// replaced so such text cannot form markup.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The session, its refresh thread and the snapshot the scrapes read.
class Exporter {
 public:
  Exporter(std::ostream& err, const session::Machine& machine, std::chrono::milliseconds interval)
      : cli_(err, machine), interval_(interval) {}
  ~Exporter() { StopRefreshing(); }

  // Fields set here in base_ are copied into every later snapshot. The refresh below always
  // publishes latest_, even when it fails, so Metrics and Healthy can dereference it without a
  // check.
  bool Open() {
    if (!cli_.Open()) return false;
    session::ProgramSession& s = cli_.session();
    base_.machineKind = std::string(session::MachineKindName(s.machine().kind));
    base_.machineName = s.machine().name;
    base_.backend = s.backend() != nullptr ? std::string(s.backend()->name) : std::string();
    base_.ecVersion = Narrow(cli_.identity().versionText);
    base_.chipId = Narrow(cli_.identity().chipLabel);
    base_.host = s.IsHost();
    RefreshOnce();  // the first scrape already has readings
    return true;
  }

  void StartRefreshing() {
    refresher_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(stopMutex_);
      while (!stopRefresh_) {
        // The deadline is fixed before the refresh, so refreshes start one interval apart; a
        // refresh longer than the interval makes wait_until return at once.
        const Clock::time_point next = Clock::now() + interval_;
        // The lock is dropped during the EC read, so StopRefreshing can set the flag without
        // waiting for a slow refresh; the predicate then sees it.
        lock.unlock();
        RefreshOnce();
        lock.lock();
        stopChanged_.wait_until(lock, next, [&] { return stopRefresh_; });
      }
    });
  }

  void StopRefreshing() {
    {
      // Setting the flag under the mutex means the refresh thread cannot check it and then miss
      // the notification.
      std::lock_guard<std::mutex> lock(stopMutex_);
      stopRefresh_ = true;
    }
    stopChanged_.notify_all();
    if (refresher_.joinable()) refresher_.join();
  }

  // Only the pointer copy is guarded; the snapshot is never changed after publishing, so a scrape
  // renders it without holding the lock.
  std::shared_ptr<const MetricsSnapshot> Latest() const {
    std::lock_guard<std::mutex> lock(latestMutex_);
    return latest_;
  }

  std::string Metrics(std::string_view accept) {
    const Clock::time_point start = Clock::now();
    const std::shared_ptr<const MetricsSnapshot> snapshot = Latest();
    ScrapeFigures figures;
    figures.nowSeconds = UnixSeconds();
    figures.lastScrapeDurationSeconds = static_cast<double>(lastScrapeNanoseconds_.load()) / 1e9;
    // fetch_add returns the count before this scrape, and the duration reported is the previous
    // scrape's, since this one is still running.
    figures.scrapes = scrapes_.fetch_add(1);
    std::string body = RenderMetrics(*snapshot, figures, NegotiateMetricsFormat(accept));
    lastScrapeNanoseconds_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    return body;
  }

  // Fresh enough: the last refresh completed within three intervals (and the EC's patience).
  bool Healthy() const {
    const std::shared_ptr<const MetricsSnapshot> snapshot = Latest();
    // With the default 1 s interval, a refresh older than 33 seconds makes the exporter stale.
    const double allowed = 3 * std::chrono::duration<double>(interval_).count() + 30;
    // Zero refresh time means no refresh has ever succeeded; a timeout count above the one saved
    // at the last success means the latest refresh failed, and health stays 503 until one
    // succeeds.
    return snapshot->lastRefreshSeconds > 0 &&
           UnixSeconds() - snapshot->lastRefreshSeconds <= allowed &&
           snapshot->refreshTimeouts == timeoutsAtLastSuccess_.load();
  }

  const MetricsSnapshot& base() const { return base_; }

 private:
  // Refresh thread (and Open): one refresh, then a new snapshot for the scrapes.
  void RefreshOnce() {
    const Clock::time_point start = Clock::now();
    const bool refreshed = cli_.Refresh();
    session::ProgramSession& s = cli_.session();
    // Each refresh builds a new object, so snapshots still held by scrapes stay unchanged.
    auto next = std::make_shared<MetricsSnapshot>(base_);
    if (refreshed) {
      for (int b = 0; b < 2; ++b) {
        interp::BatteryInfo info = s.Snapshot(b);
        // The verdict caches its health row in the copy, never in the shared record.
        base_.healthVerdict[b] = interp::GetHealthVerdict(info);
        base_.healthThreshold[b] =
            base_.healthVerdict[b] >= 0 && info.healthEntry ? info.healthEntry->threshold : 0;
        // The set counts each reason once per battery per refresh: two error lines with the same
        // reason add one.
        std::set<std::string> reasons;
        for (const std::string& line : info.states.errors) reasons.insert(ReadErrorReason(line));
        // Counters keyed by battery "1" or "2" and reason; they grow across refreshes and are
        // never reset.
        for (const std::string& reason : reasons) ++base_.readErrors[{b == 0 ? "1" : "2", reason}];
        base_.batteries[b] = std::move(info);
      }
      base_.acOnline = s.AcPresent();
      // On a host the throttle status keeps the value it had in base_.
      if (!base_.host) base_.throttleStatus = s.ThrottleStatus();
      ++base_.refreshes;
      base_.lastRefreshSeconds = UnixSeconds();
      base_.lastRefreshDurationSeconds =
          std::chrono::duration<double>(Clock::now() - start).count();
      timeoutsAtLastSuccess_.store(base_.refreshTimeouts);
    } else {
      // A failed refresh keeps the previous readings and only counts the failure, which Healthy
      // notices.
      ++base_.refreshTimeouts;
    }
    base_.busyRefreshes = s.BusyRefreshes();
    *next = base_;
    // The published snapshot is replaced under the same mutex Latest takes.
    std::lock_guard<std::mutex> lock(latestMutex_);
    latest_ = std::move(next);
  }

  CliSession cli_;
  const std::chrono::milliseconds interval_;
  MetricsSnapshot base_;  // refresh thread only, after Open
  mutable std::mutex latestMutex_;
  std::shared_ptr<const MetricsSnapshot> latest_;
  // Atomic because Healthy reads it on HTTP workers while the refresh thread writes it.
  std::atomic<long> timeoutsAtLastSuccess_{0};
  std::atomic<long> scrapes_{0};
  std::atomic<std::int64_t> lastScrapeNanoseconds_{0};
  std::mutex stopMutex_;
  std::condition_variable stopChanged_;
  bool stopRefresh_ = false;
  std::thread refresher_;
};

struct ServeArgs {
  ListenAddress listen{"127.0.0.1", 9477};
  std::chrono::milliseconds interval{1000};
};

// Empty and `error` set on bad usage.
std::optional<ServeArgs> ParseServeArgs(const std::vector<std::string>& args, std::string* error) {
  ServeArgs parsed;
  // args[0] is "serve". Options take a value either as "--listen=V" or as the next argument;
  // anything else is rejected.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    // Only arguments starting with "--" are split, at the first '='; "--listen=" gives an empty
    // value, which then fails to parse.
    if (const std::size_t equals = option.find('=');
        option.rfind("--", 0) == 0 && equals != option.npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    } else if (option == "--listen" || option == "--interval") {
      if (i + 1 >= args.size()) {
        *error = option + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (option == "--listen") {
      const std::optional<ListenAddress> address = ParseListenAddress(value);
      if (!address) {
        *error =
            "--listen needs ADDR:PORT (e.g. 127.0.0.1:9477 or [::1]:9477), not \"" + value + "\"";
        return std::nullopt;
      }
      parsed.listen = *address;
    } else if (option == "--interval") {
      double seconds = 0;
      const auto [end, failure] =
          std::from_chars(value.data(), value.data() + value.size(), seconds);
      // The whole value must be a finite number from 0.1 to 3600; "2.5" gives 2500 ms.
      if (failure != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
          seconds < 0.1 || seconds > 3600) {
        *error = "--interval needs seconds from 0.1 to 3600, not \"" + value + "\"";
        return std::nullopt;
      }
      parsed.interval = std::chrono::milliseconds(std::lround(seconds * 1000));
    } else {
      *error = "unexpected \"" + args[i] + "\" (usage: packwatch-cli " + kServeUsage + ")";
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  // The last colon separates the port, so colons inside a bracketed IPv6 address stay in the host:
  // "[::1]:9477" gives host "::1", port 9477.
  const std::size_t colon = text.rfind(':');
  // A colon at position 0 means an empty host, as in ":9477".
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (host.front() == '[') {
    // "[]" alone, or a missing closing bracket, is rejected.
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets
  }
  int number = -1;
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The port must be all digits and in 0..65535; "-1" parses but fails the range, "9477x" leaves
  // characters unread.
  if (port.empty() || failure != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535)
    return std::nullopt;
  return ListenAddress{host, number};
}

int Serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          const RunOptions& options, const session::Machine& machine) {
  std::string error;
  const std::optional<ServeArgs> parsed = ParseServeArgs(args, &error);
  if (!parsed) {
    err << "packwatch-cli serve: " << error << "\n";
    return kExitUsage;
  }

  Exporter exporter(err, machine, parsed->interval);
  if (!exporter.Open()) return kExitFailed;

  httplib::Server server;
  // Each listen gets a BoundedPool instead of httplib's default thread pool.
  server.new_task_queue = [] { return new BoundedPool(); };
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_payload_max_length(kMaxPayload);
  // Added to every response, including the refusals below.
  server.set_default_headers(
      {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});

  // A request announcing a body larger than any of ours is refused before anything else.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    // Reads only: any other method is refused, whatever the path.
    if (request.method != "GET" && request.method != "HEAD") {
      response.status = 405;
      response.set_header("Allow", "GET, HEAD");
      response.set_content("method not allowed\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A request without Content-Length passes; one whose length is not a plain number, or exceeds
    // 1024 bytes, gets 413 and the connection is closed.
    const std::string length = request.get_header_value("Content-Length");
    std::size_t bytes = 0;
    const auto [end, failure] =
        std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (length.empty() ||
        (failure == std::errc() && end == length.data() + length.size() && bytes <= kMaxPayload))
      return httplib::Server::HandlerResponse::Unhandled;
    response.status = 413;
    response.set_header("Connection", "close");
    response.set_content("request too large\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/metrics", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string accept = request.get_header_value("Accept");
    // The content type comes from the same Accept value the body was rendered for.
    response.set_content(exporter.Metrics(accept),
                         std::string(MetricsContentType(NegotiateMetricsFormat(accept))));
  });
  server.Get("/healthz", [&](const httplib::Request&, httplib::Response& response) {
    const bool healthy = exporter.Healthy();
    response.status = healthy ? 200 : 503;
    response.set_content(healthy ? "ok\n" : "stale\n", "text/plain; charset=utf-8");
  });
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    const MetricsSnapshot& base = exporter.base();
    response.set_content(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Packwatch exporter</title>"
        "</head>\n<body><h1>Packwatch exporter</h1>\n<p>Machine: " +
            HtmlEscape(base.machineKind + " " + base.machineName) +
            ", backend: " + HtmlEscape(base.backend) + ", EC " + HtmlEscape(base.ecVersion) +
            "</p>\n<ul><li><a href=\"/metrics\">/metrics</a></li>"
            "<li><a href=\"/healthz\">/healthz</a></li></ul></body></html>\n",
        "text/html; charset=utf-8");
  });

  const ListenAddress& listen = parsed->listen;
  int port = listen.port;
  // Port 0: the server picks a free port and returns it, and that port is what gets printed; a
  // result of 0 or below counts as failure.
  if (port == 0) {
    port = server.bind_to_any_port(listen.host);
  } else if (!server.bind_to_port(listen.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    err << "packwatch-cli serve: cannot listen on " << listen.host << ":" << listen.port
        << " (address in use, or not an address of this computer)\n";
    return kExitFailed;
  }
  // An IPv6 host needs brackets in the URL: "::1" is shown as "[::1]".
  const std::string shown =
      listen.host.find(':') != std::string::npos ? "[" + listen.host + "]" : listen.host;
  // std::endl flushes, so a script reading the first line gets the address at once.
  out << "packwatch-cli serve: http://" << shown << ":" << port << "/metrics ("
      << session::DescribeMachine(machine) << ")" << std::endl;

  // Refreshing starts only after the bind succeeded; Open's first refresh already covers scrapes
  // until then.
  exporter.StartRefreshing();
  std::thread listener([&] { server.listen_after_bind(); });
  // Ctrl+C or SIGTERM: no new connection, the answered ones finish, the refreshes stop, and the
  // session shuts down in order as the exporter goes.
  while (options.stop == nullptr || !options.stop->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!server.is_running() && !listener.joinable()) break;
  }
  // The server stops first, so no scrape is in flight when the refresh thread is joined and the
  // exporter closes the session.
  server.stop();
  listener.join();
  exporter.StopRefreshing();
  return kExitOk;
}

}  // namespace cli
