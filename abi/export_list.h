// Helpers for expanding the export lists of the run-time libraries (X-macros whose entries are
// ENTRY(name, function type)).
#pragma once

// One entry as its name, a string literal: `{LIST(PACKWATCH_EXPORT_NAME, PACKWATCH_EXPORT_NAME)}`.
#define PACKWATCH_EXPORT_NAME(name, type) #name,
// Leaves one entry out.
#define PACKWATCH_EXPORT_SKIP(name, type)
