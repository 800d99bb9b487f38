// Parameter cases that run on one profile of the virtual notebook print as that profile in test
// names and failure messages, instead of as their bytes.
#pragma once

#include <ostream>

// Declares PrintTo for `Case`, which has a `profile` member; put it beside the struct.
#define PACKWATCH_PRINT_CASE_AS_PROFILE(Case) \
  inline void PrintTo(const Case& value, std::ostream* out) { *out << value.profile; }
