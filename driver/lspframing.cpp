/*
 * Reads and writes protocol messages on file descriptors. A reader keeps the bytes it has read
 * ahead in buffer, with start marking the first byte not yet taken. next finds a header, parses it
 * with contentlength, then takes the body from the buffer and straight from the descriptor. ready
 * uses a zero-timeout poll to tell whether next would return without waiting. A body over
 * maxmessagebytes leaves toskip set, and the following next passes over those bytes first.
 */
#include "driver/lspframing.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

namespace lsp {

namespace {

constexpr std::string_view headerend = "\r\n\r\n";
// A header is a few short lines; more than this is no header.
constexpr std::size_t maxheaderbytes = 1 << 16;
constexpr std::size_t chunk = 1 << 16;

// Header names compare without regard to case, so "content-length" matches.
bool sameletters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The Content-Length of a header (without its empty last line); nothing when
// it has none, or one that is no number.
std::optional<std::size_t> contentlength(std::string_view header) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
        const std::size_t colon = line.find(':');
        // A single line without a colon makes the whole header invalid.
        if (colon == std::string_view::npos) return std::nullopt;
        if (!sameletters(line.substr(0, colon), "Content-Length")) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        // Capping the value at 15 digits keeps it below 10^15, so the sum below cannot wrap a
        // 64-bit size_t. When Content-Length repeats, the last one counts.
        if (value.empty() || value.size() > 15) return std::nullopt;
        std::size_t n = 0;
        for (const char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        length = n;
    }
    return length;
}

}  // namespace

bool reader::fill() {
    if (eof) return false;
    // Erasing taken bytes only once they make up half the buffer keeps the erase rare, instead of
    // shifting the rest after every message.
    if (start > 0 && start * 2 >= buffer.size()) {
        buffer.erase(0, start);
        start = 0;
    }
    std::array<char, chunk> piece{};
    while (true) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n > 0) {
            buffer.append(piece.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte read and any error other than EINTR both end the stream for good: eof stays
        // set, and later fills return false at once.
        eof = true;
        return false;
    }
}

bool reader::ready() {
    // While a too-large body is still being passed over, no message counts as complete; next does
    // the skipping.
    if (toskip > 0) return false;
    while (!eof) {
        pollfd p{fd, POLLIN, 0};
        // With a zero timeout, poll never waits. fill runs only when poll reports the descriptor
        // readable, hung up or in error.
        if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        fill();
        // Enough for a message is enough: no need to read all there is.
        const std::string_view rest = std::string_view(buffer).substr(start);
        const std::size_t end = rest.find(headerend);
        if (end != std::string_view::npos) {
            const std::optional<std::size_t> length = contentlength(rest.substr(0, end));
            if (!length || rest.size() >= end + headerend.size() + *length) return true;
        }
    }
    // At the end of the stream, next returns at once with ended or broken.
    if (eof) return true;
    const std::string_view rest = std::string_view(buffer).substr(start);
    const std::size_t end = rest.find(headerend);
    // A partial header is ready only past maxheaderbytes, where next reports it broken without
    // reading further. A header without a usable length is ready too.
    if (end == std::string_view::npos) return rest.size() > maxheaderbytes;
    const std::optional<std::size_t> length = contentlength(rest.substr(0, end));
    return !length || rest.size() >= end + headerend.size() + *length;
}

frame reader::next() {
    frame f;
    while (toskip > 0) {
        if (start == buffer.size() && !fill()) {
            f.what = frame::broken;
            f.problem = "the input ended inside a message";
            return f;
        }
        const std::size_t take = std::min(toskip, buffer.size() - start);
        toskip -= take;
        start += take;
    }
    std::size_t end = std::string::npos;
    while (true) {
        end = std::string_view(buffer).substr(start).find(headerend);
        if (end != std::string::npos) break;
        if (buffer.size() - start > maxheaderbytes) {
            f.what = frame::broken;
            f.problem = "a message header longer than " + std::to_string(maxheaderbytes) + " bytes";
            return f;
        }
        if (!fill()) {
            // Running out with nothing buffered is a clean end between messages; leftover bytes
            // mean a header was cut off.
            const bool nothing = buffer.size() == start;
            f.what = nothing ? frame::ended : frame::broken;
            if (!nothing) f.problem = "the input ended inside a message header";
            return f;
        }
    }
    const std::optional<std::size_t> length =
        contentlength(std::string_view(buffer).substr(start, end));
    if (!length) {
        f.what = frame::broken;
        f.problem = "a message header without a valid Content-Length";
        return f;
    }
    start += end + headerend.size();
    const std::size_t have = std::min(*length, buffer.size() - start);
    if (*length > maxmessagebytes) {
        // Passed over as it arrives, never held: from the next call on.
        toskip = *length - have;
        start += have;
        f.what = frame::toolarge;
        f.problem = "a message of " + std::to_string(*length) + " bytes, more than the " +
                    std::to_string(maxmessagebytes) + " a message may hold";
        return f;
    }
    f.body.reserve(*length);
    f.body.assign(buffer, start, have);
    start += have;
    // The rest straight into the body, not through the buffer.
    while (f.body.size() < *length) {
        // The body grows by at most 16 MiB before each read and is cut back to the bytes that
        // arrived. On a failed read it is cut back before EINTR retries.
        const std::size_t want = std::min(*length - f.body.size(), std::size_t{1} << 24);
        const std::size_t at = f.body.size();
        f.body.resize(at + want);
        const ssize_t n = ::read(fd, f.body.data() + at, want);
        if (n > 0) {
            f.body.resize(at + static_cast<std::size_t>(n));
            continue;
        }
        f.body.resize(at);
        if (n < 0 && errno == EINTR) continue;
        eof = true;
        f.what = frame::broken;
        f.problem = "the input ended inside a message";
        f.body.clear();
        return f;
    }
    f.what = frame::message;
    return f;
}

bool write(int fd, std::string_view body) {
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // The header and the body each go out in a loop that resumes after a short write. A write of 0
    // bytes, or any error other than EINTR, gives up with false.
    for (std::string_view part : {std::string_view(header), body}) {
        while (!part.empty()) {
            const ssize_t n = ::write(fd, part.data(), part.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            part.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    return true;
}

}  // namespace lsp
