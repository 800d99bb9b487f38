// `packwatch-cli serve`: the readings as a Prometheus scrape target. A refresh thread reads the
// EC on its own schedule and keeps the latest snapshot; scrapes only render that snapshot, so a
// slow or hung EC shows as stale data and counted errors, never as a slow scrape.
#pragma once

#include "cli/cli.h"
#include "session/machine.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kServeUsage = "serve [--listen ADDR:PORT] [--interval S]";
extern const char kServeHelp[];

struct ListenAddress {
  std::string host;  // an IPv4 address or an IPv6 address without brackets
  int port = 0;      // 0: any free port (the one chosen is printed)
};

// "127.0.0.1:9477", "[::1]:9477", "0.0.0.0:9477". Empty when malformed.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// Runs the exporter until `options.stop` is set (SIGINT/SIGTERM); args[0] is "serve".
int Serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          const RunOptions& options, const session::Machine& machine);

}  // namespace cli
