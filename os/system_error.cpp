/*
 * Reads errno when called, so it must follow the failing call directly.
 */
#include "os/system_error.h"

#include <cerrno>

namespace os {

std::error_code LastSystemError() { return {errno != 0 ? errno : EIO, std::system_category()}; }

}  // namespace os
