// The -g rule: which texts are a gain, their value, and the message for a
// text that is none. The program's command line and the playground both
// read gains here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "include/libwavelark.h"

namespace {

bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

const char* skipdigits(const char* text) {
    while (isdigit(*text)) ++text;
    return text;
}

const char* skipsign(const char* text) { return *text == '+' || *text == '-' ? text + 1 : text; }

// The end of a decimal number at the start of `text` (digits, a point and
// digits, at least one digit in all, then optionally an exponent), or
// nullptr when there is none.
const char* decimalend(const char* text) {
    const char* p = skipdigits(text);
    bool digits = p != text;
    if (*p == '.') {
        const char* fraction = p + 1;
        p = skipdigits(fraction);
        digits = digits || p != fraction;
    }
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = skipsign(p + 1);
        const char* end = skipdigits(exponent);
        if (end == exponent) return nullptr;
        p = end;
    }
    return p;
}

enum class gainvalue { number, notanumber, toolarge };

gainvalue readgain(const char* text, float& gain) {
    const char* start = text;
    while (isblank(*start)) ++start;
    const char* end = decimalend(skipsign(start));
    if (end == nullptr || *end != '\0') return gainvalue::notanumber;
    // The text is plain decimal, which strtof reads alike in every locale
    // whose decimal point is '.'.
    const float value = std::strtof(start, nullptr);
    if (std::isinf(value)) return gainvalue::toolarge;
    gain = value;
    return gainvalue::number;
}

}  // namespace

extern "C" {

int wavelark_read_gain(const char* text, float* gain) {
    if (text == nullptr) return -1;
    float value = 0.0f;
    if (readgain(text, value) != gainvalue::number) return -1;
    if (gain != nullptr) *gain = value;
    return 0;
}

size_t wavelark_gain_message(const char* text, char* message, size_t size) {
    float value = 0.0f;
    const gainvalue read = text == nullptr ? gainvalue::notanumber : readgain(text, value);
    const char* why = nullptr;
    switch (read) {
    case gainvalue::number: break;
    case gainvalue::notanumber: why = "' (give a decimal number, e.g. 0.5)"; break;
    case gainvalue::toolarge: why = "' (too large: a gain is at most 3.4e38)"; break;
    }
    // Written piece by piece: a gain text may be of any length, and nothing
    // here allocates.
    std::size_t length = 0;
    auto append = [&](const char* piece) {
        const std::size_t n = std::strlen(piece);
        if (message != nullptr && length + 1 < size) {
            const std::size_t kept = std::min(n, size - 1 - length);
            std::memcpy(message + length, piece, kept);
        }
        length += n;
    };
    if (why != nullptr) {
        append("bad value for -g: '");
        append(text != nullptr ? text : "");
        append(why);
    }
    if (message != nullptr && size > 0) message[std::min(length, size - 1)] = '\0';
    return length;
}

}  // extern "C"
