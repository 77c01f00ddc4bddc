// wavelark --check: every channel's first error and what is legal but almost
// always a mistake, without rendering.
#pragma once

#include <ostream>
#include <string>

#include "driver/diagnostics.h"

// Checks the tune folder `tunedir` and prints the report on `out`, one
// diagnostic per line in `format` (the plain form ends with a summary
// line). Returns the exit status: 0 when the tune has no error, 1 otherwise.
int checktune(const std::string& tunedir, diagnosticformat format, std::ostream& out);
