// vnbctl's command line: any arguments. Bad input is refused with exit status 2 and one error
// line (control characters escaped) before the machine is touched; good input runs against
// this process's own private machine.
#include "fuzz/fuzz_check.h"
#include "vnb/ctl/ctl_commands.h"
#include "vnb/machine/segment.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string MachineName() { return "packwatch-fuzz-" + std::to_string(getpid()); }

void RemoveMachine() { vnb::Segment::Remove(MachineName()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PACKWATCH_VNB", MachineName().c_str(), 1);
  std::atexit(RemoveMachine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::vector<std::string> args;
  while (!input.Empty() && args.size() < 8) args.emplace_back(input.Field('\0'));

  std::ostringstream out;
  std::ostringstream err;
  const int status = vnb::ctl::Run(args, out, err);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  const std::string error = err.str();
  if (status == 0) {
    FUZZ_CHECK(error.empty());
  } else {
    // Exactly one line, starting with the program's name, nothing unprintable in it.
    FUZZ_CHECK(error.rfind("vnbctl: ", 0) == 0);
    FUZZ_CHECK(error.back() == '\n');
    FUZZ_CHECK(error.find('\n') == error.size() - 1);
    for (char c : error.substr(0, error.size() - 1)) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    FUZZ_CHECK(out.str().empty());
  }
  return 0;
}
