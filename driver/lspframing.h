// The framing of the language server protocol on a byte stream: each message
// is a header of "Name: value" lines, each ended by CR LF, an empty line,
// then exactly Content-Length bytes of JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

// The largest message body read, in bytes: room for a channel file of the
// most a tune file may hold, escaped in JSON. A larger body is passed over
// unread and reported as too large.
inline constexpr std::size_t maxmessagebytes = std::size_t{600} << 20;

// One message read from the stream, or why none could be.
struct frame {
    enum kind {
        message,   // body holds the message
        toolarge,  // the body was larger than maxmessagebytes, and was skipped
        ended,     // the stream ended before a message began
        broken     // the header was malformed, or the stream ended inside a message
    };
    kind what = ended;
    std::string body;
    std::string problem;  // what was wrong, for toolarge and broken
};

// Reads messages from a file descriptor, buffering what it reads ahead.
class reader {
public:
    explicit reader(int fd) : fd(fd) {}
    // The next message, waiting for it.
    frame next();
    // Whether a whole message, or the end of the stream, can be read now
    // without waiting.
    bool ready();

private:
    bool fill();  // reads what there is, waiting for at least a byte; false at the end
    int fd;
    std::string buffer;  // read but not yet taken
    std::size_t start = 0;
    std::size_t toskip = 0;  // bytes of a message too large, still to pass over
    bool eof = false;
};

// Writes one message with its header to a file descriptor, all of it;
// false when the stream is closed or broken.
bool write(int fd, std::string_view body);

}  // namespace lsp
