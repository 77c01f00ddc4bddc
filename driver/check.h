// wavelark --check: every channel's first error and what is legal but almost
// always a mistake, without rendering.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/diagnostics.h"

// The errors and warnings of a tune, each list in the order --check prints it.
struct checkfindings {
    std::vector<diagnostic> errors;
    std::vector<diagnostic> warnings;
};

// What --check finds in `tune`, or, when it is null, in the tune that failed
// to open with `openerror`. Files are named under `tunedir`, which is also
// searched for channel files that are never played. Of the warnings of the
// notation, the first `mostlints` are given, and then one that tells how
// many more there are.
checkfindings findings(wavelark_tune* tune, const wavelark_error& openerror,
                       const std::string& tunedir, std::size_t mostlints = 10000);

// Checks the tune folder `tunedir` and prints the report on `out`, one
// diagnostic per line in `format` (the plain form ends with a summary
// line). Returns the exit status: 0 when the tune has no error, 1 otherwise.
int checktune(const std::string& tunedir, diagnosticformat format, std::ostream& out);
