#include "driver/frametime.h"

#include <sstream>

std::string counted(std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string clocktime(std::int64_t frames) {
    const std::int64_t ms = frames * 1000 / framespersecond;
    std::ostringstream text;
    text << ms / 60000 << ':' << (ms / 1000 % 60 < 10 ? "0" : "") << ms / 1000 % 60 << '.'
         << (ms % 1000 < 100 ? "0" : "") << (ms % 1000 < 10 ? "0" : "") << ms % 1000;
    return text.str();
}
