// The error a failed system call left behind, as a std::error_code.
#pragma once

#include <system_error>

namespace os {

// errno as a system error; EIO when errno is 0, so a step that failed without saying why (a
// short write, a flush of a full stream on some libraries) still reports a failure.
std::error_code LastSystemError();

}  // namespace os
