// The one error a run's output can end with. Thrown where the output is
// prepared or written, it unwinds to main (the output's destructor removing
// the temporary file on the way), which prints it on standard error and
// ends the run with status 1.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

class outputfailure : public std::runtime_error {
public:
    // "wavelark: cannot <what> '<path>': <reason>".
    outputfailure(const std::string& what, const std::string& path, const std::string& reason)
        : std::runtime_error("wavelark: cannot " + what + " '" + path + "': " + reason) {}
    // The same with the system's text for the error number `error`.
    outputfailure(const std::string& what, const std::string& path, int error)
        : outputfailure(what, path, std::string(std::strerror(error))) {}
};
