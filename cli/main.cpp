// packwatch-cli's entry: the same resources and object service as the program, Ctrl+C ends a
// running log or watch through the normal shutdown.
#include "cli/cli.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "vnb/com/hotkey_device.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());

  // Ctrl+C and termination end the command after the current sample, so the session shuts down
  // in order and deletes the library copies it wrote; a closed pipe shows as a failed write.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  cli::RunOptions options;
  options.stop = &stopRequested;
  options.terminal = isatty(STDOUT_FILENO) == 1;
  const char* noColour = std::getenv("NO_COLOR");
  options.colour = options.terminal && (noColour == nullptr || noColour[0] == '\0');

  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Run(args, std::cout, std::cerr, options);
}
