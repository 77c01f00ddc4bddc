/*
 * A language server for tunes, speaking framed JSON-RPC over two descriptors. run reads frames one
 * at a time; handle parses each message and sends it to request or notification. Document
 * notifications update the open texts and mark the tune folder they belong to as dirty. Checks of
 * dirty folders wait until no input is waiting, so a burst of edits is checked once. check builds
 * a tune from memory, open texts taking precedence over disk, and publishes diagnostics for each
 * file. hover, inlay hints and symbols read the commands of that checked tune, and channelof
 * checks first when the folder is dirty. Every request but initialize is refused until initialize
 * has come, and after shutdown every request is refused; exit ends the loop.
 */
#include "driver/lsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/frametime.h"
#include "driver/lspdocument.h"
#include "driver/lspframing.h"
#include "driver/tune.h"
#include "libwavelark.h"

namespace lsp {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The most channel files a folder's check reads.
constexpr int tunechannels = WAVELARK_MAX_CHANNELS;
// The most warnings of the notation published for a tune: a huge file of
// notes without lengths must not flood the editor.
constexpr std::size_t mostlints = 1000;
// The folder name the library gives files of a tune opened from memory, and
// the name it gives a score.
constexpr std::string_view memoryfolder = "tune/";
constexpr std::string_view memoryscore = "score.wlks";

// JSON-RPC error codes.
constexpr int parseerror = -32700;
constexpr int invalidrequest = -32600;
constexpr int methodnotfound = -32601;
constexpr int invalidparams = -32602;
constexpr int internalerror = -32603;
// LSP's code for a request that arrives before initialize.
constexpr int notinitialized = -32002;

// LSP's numbers for severities and for kinds of completion and symbols.
constexpr int severityerror = 1;
constexpr int severitywarning = 2;
constexpr int completionkeyword = 14;
constexpr int symbolnamespace = 3;
constexpr int symbolfunction = 12;

// What a file is to a tune: a channel file or channels.txt of a tune folder,
// or a score, which is a tune of its own. A new kind of document joins here,
// with its own check and answers in the server below.
struct place {
    // other covers every path that is no tune file, including names such as channel9.wlk when the
    // digit is at or past the channel limit.
    enum kind { other, channelfile, index, score };
    kind what = other;
    // Set only for a channel file: the digit of its name.
    int channel = -1;
    std::string folder;  // the tune it belongs to: its folder, or the score's own path
};

// Classifies a path by its name alone. For example "/x/song/channel3.wlk" gives channelfile,
// channel 3, folder "/x/song". Scores are tested first, so a score's folder is its own path. For
// any other path under a folder, folder is the parent even when the kind stays other.
place placeof(const std::string& path) {
    place p;
    // Documents that are no files (URIs of other schemes) belong to no tune.
    if (path.empty() || path.front() != '/') return p;
    const fs::path file(path);
    const std::string name = file.filename().string();
    if (isscore(path)) {
        p.what = place::score;
        p.folder = path;
        return p;
    }
    p.folder = file.parent_path().string();
    if (name == "channels.txt") {
        p.what = place::index;
        return p;
    }
    constexpr std::string_view head = "channel";
    constexpr std::string_view tail = ".wlk";
    // The name must be exactly "channel", one character and ".wlk": 7 + 1 + 4 = 12 characters.
    if (name.size() == head.size() + 1 + tail.size() && name.rfind(head, 0) == 0 &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
        const char digit = name[head.size()];
        if (digit >= '0' && digit < '0' + tunechannels) {
            p.what = place::channelfile;
            p.channel = digit - '0';
        }
    }
    return p;
}

// An open document: the URI exactly as the client sent it, so diagnostics and answers name it the
// same way, and its current text.
struct document {
    std::string uri;
    std::string text;
};

// A tune folder as last checked: the tune built from its open documents
// and its files, and the files it published diagnostics for.
struct tunestate {
    // Replaced by each check; null when the library could not open the tune.
    tunehandle tune;
    // The paths that were sent diagnostics last time, so that the next check can send them an
    // empty list when their problems are gone.
    std::set<std::string> published;  // paths
};

// The command letters, with what each does, for completion.
struct letter {
    const char* label;
    const char* detail;
};
// Completion offers every letter, whatever the cursor is on.
constexpr std::array<letter, 17> letters = {{
    {"c", "note c; then sharps # or flats -, then its length in units: c#4"},
    {"d", "note d; then sharps # or flats -, then its length in units: d4"},
    {"e", "note e; then sharps # or flats -, then its length in units: e4"},
    {"f", "note f; then sharps # or flats -, then its length in units: f#4"},
    {"g", "note g; then sharps # or flats -, then its length in units: g4"},
    {"a", "note a; then sharps # or flats -, then its length in units: a4"},
    {"b", "note b; then sharps # or flats -, then its length in units: b-4"},
    {"w", "note given by its period in frames, then its length: w(100)4"},
    {"r", "rest, then its length in units: r4"},
    {"l", "unit length in frames: l11025"},
    {"o", "octave, 0 to 6: o4"},
    {"v", "volume, 0 to 255: v200"},
    {"n", "volume envelope rise/run, or tremolo depth~width: n-1/800"},
    {"s", "frequency sweep rise/run, or vibrato depth~width: s2~3150"},
    {"i", "inflection, a fraction with a leading point: i.25"},
    {"p", "panning, 0 left to 1 right, with a leading point: p.25"},
    {"*", "ring-modulation partner channel: *1"},
}};

// Indexed by pitch % 12 in hovertext.
constexpr std::array<const char*, 12> notenames = {"c",  "c#", "d",  "d#", "e",  "f",
                                                   "f#", "g",  "g#", "a",  "a#", "b"};
// Formats with printf's %.*f, which rounds to the given number of decimals.
std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

// frames * 1000 / framespersecond, with three decimals.
std::string milliseconds(std::int64_t frames) {
    return fixed(static_cast<double>(frames) * 1000.0 / framespersecond, 3) + " ms";
}

// Singular only for exactly 1.
std::string framecount(std::int64_t frames) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// A beat as a decimal without trailing zeros: 1, 2.5, 3.333.
std::string beattext(double beat) {
    // fixed always writes a point here, so trimming zeros stops at it. For example 2.500 gives
    // "2.5", and 3.000 gives "3." and then "3".
    std::string text = fixed(beat, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// What an event sounds like and when, or what a setting sets.
std::string hovertext(const wavelark_command& c) {
    // In a score, also the bar and the beat in it.
    const std::string when =
        "starts at " + clocktime(c.start) + " (frame " + std::to_string(c.start) + ")" +
        (c.bar > 0 ? ", bar " + std::to_string(c.bar) + " beat " + beattext(c.beat) : "");
    // A zero-length event still sounds for one frame, so the millisecond text is for at least 1.
    const std::int64_t lasts = std::max<std::int64_t>(c.length, 1);
    const std::string howlong = "length " + framecount(c.length) +
                                (c.length == 0 ? ", so it lasts one frame (" + milliseconds(1) + ")"
                                               : " (" + milliseconds(lasts) + ")");
    // The frequency is framespersecond / period, shown only for a positive period.
    const std::string pitch =
        "period " + framecount(c.period) +
        (c.period > 0 ? ", " + fixed(static_cast<double>(framespersecond) / c.period, 2) + " Hz"
                      : "");
    // Rests, 'w' notes and settings have their own texts. Lettered notes fall through to the pitch
    // below.
    switch (c.letter) {
    case 'r': return "**rest**  \n" + howlong + "  \n" + when;
    case 'w':
        return "**note** of period " + framecount(c.period) + "  \n" + pitch + "  \n" + howlong +
               "  \n" + when;
    case 'l':
        return "**unit length** " + framecount(c.unit) + " (" + milliseconds(c.unit) +
               "): a length of 1 lasts this long";
    case 'o': return "**octave** " + std::to_string(c.octave) + " (notes c to b of octaves 0 to 6)";
    case 'v': return "**volume** " + std::to_string(c.volume) + " (0 to 255)";
    case 'n':
        return c.tremolo != 0
                   ? "**tremolo**: depth " + std::to_string(c.envelope_rise) +
                         " level steps, width " + framecount(c.envelope_run)
                   : "**volume envelope**: the level rises by " + std::to_string(c.envelope_rise) +
                         " every " + framecount(c.envelope_run);
    case 's':
        return c.vibrato != 0 ? "**vibrato**: depth " + framecount(c.sweep_rise) + ", width " +
                                    framecount(c.sweep_run)
                              : "**frequency sweep**: the period rises by " +
                                    framecount(c.sweep_rise) + " over " + framecount(c.sweep_run);
    case 'i': return "**inflection** " + fixed(c.inflection, 4) + " (0 to 1)";
    case 'p': return "**panning** " + fixed(c.pan, 4) + " (0 left, 0.5 centre, 1 right)";
    case '*':
        if (c.partner < 0) return "**ring partner**: none";
        // A partner number past the channel limit with wave type 0 is a channel the tune cannot
        // have.
        if (c.partner_wave == 0 && c.partner >= tunechannels)
            return "**ring partner** channel " + std::to_string(c.partner) +
                   ": the tune has no such channel";
        return "**ring partner** channel " + std::to_string(c.partner) + ": " +
               wavelark_wave_name(c.partner_wave) + " (wave type " +
               std::to_string(c.partner_wave) + ")";
    default: break;
    }
    // A command that is no setting and has no pitch gets no text; hover still returns it, with an
    // empty value.
    if (c.pitch < 0) return "";
    // Pitch counts semitones from c of octave 0. For example 50 gives 50 % 12 = 2, "d", and 50 /
    // 12 = 4, octave 4.
    const std::string name = notenames[static_cast<std::size_t>(c.pitch % 12)];
    return "**note " + name + "**, octave " + std::to_string(c.pitch / 12) + "  \n" + pitch +
           "  \n" + howlong + "  \n" + when;
}

// Holds the open documents, the last check of each tune folder and the protocol state. One
// instance serves one client, from the first message to exit.
class server {
public:
    // `in` is read through reader, which splits the stream into frames. `out` receives each
    // message through write.
    server(int in, int out) : input(in), out(out) {}
    int run();

private:
    // Messages.
    // Takes the body: a huge document is held once, not twice.
    void handle(std::string body);
    void request(const json& id, const std::string& method, const json& params);
    // Takes texts out of params rather than copying them.
    void notification(const std::string& method, json& params);
    // Sends a response carrying `result` for the request `id`.
    void reply(const json& id, json result);
    // Sends an error response with a JSON-RPC code for the request `id`, or with a null id when
    // the request could not be read.
    void fail(const json& id, int code, const std::string& message);
    // Writes one message. After any write fails, nothing more is sent.
    void send(const json& message);

    // Documents and tunes.
    std::optional<std::string> textof(const std::string& path) const;
    // Rebuilds the tune of `folder` and publishes the diagnostics of every file concerned.
    void check(const std::string& folder);
    // Checks every folder in dirty, once each, and leaves dirty empty.
    void checkdirty();
    void publish(const std::string& path, const json& diagnostics);
    // The client's own URI for an open document, or one made from the path.
    std::string urifor(const std::string& path) const;
    // The channels and tune of a document, checked if it changed: a channel
    // file's channel, or every part of a score.
    struct channelat {
        // Owned by tunes; valid until the next check of its folder.
        wavelark_tune* tune = nullptr;
        // The channels the document covers, first to last inclusive: one for a channel file, all
        // of them for a score.
        int first = -1;
        int last = -1;
        // Points into documents; valid until that entry changes or is erased.
        const document* doc = nullptr;
    };
    std::optional<channelat> channelof(const json& params);

    json hover(const json& params);
    json inlayhints(const json& params);
    json symbols(const json& params);

    reader input;
    int out;
    // Cleared by the first failed write. run then stops, and send writes nothing more.
    bool writable = true;
    // Set by initialize. Until then every request but initialize is refused and every notification
    // but exit is ignored.
    bool initialized = false;
    // Set by the shutdown request. Afterwards every request is refused, and exit gives status 0
    // instead of 1.
    bool shutdown = false;
    // Set by the exit notification; its presence ends run.
    std::optional<int> exitstatus;
    // The key is the file path when the URI has one, so open texts and disk paths meet in textof
    // and placeof.
    std::map<std::string, document> documents;  // by path, or URI for other schemes
    std::map<std::string, tunestate> tunes;     // by folder
    std::set<std::string> dirty;                // folders to check again
};

// Returns the exit status: the one chosen by exit, or 1 when the client vanishes, the framing
// breaks or writing fails.
int server::run() {
    while (!exitstatus && writable) {
        // Answer everything that has arrived, then check what changed:
        // a burst of edits is checked once, after its last change.
        frame f = input.next();
        switch (f.what) {
        case frame::message: handle(std::move(f.body)); break;
        // The frame was never parsed, so its id is unknown and the error goes out with a null id.
        case frame::toolarge: fail(nullptr, invalidrequest, f.problem); break;
        case frame::ended:
            std::cerr << "wavelark --lsp: the client went away without exit" << std::endl;
            return 1;
        case frame::broken: std::cerr << "wavelark --lsp: " << f.problem << std::endl; return 1;
        }
        // While input is waiting, pending checks wait too. Once the input is drained, everything
        // dirty is checked. checkdirty costs nothing when dirty is empty.
        if (!dirty.empty() && input.ready()) continue;
        checkdirty();
    }
    if (!writable) {
        std::cerr << "wavelark --lsp: the client stopped reading" << std::endl;
        return 1;
    }
    // 0 only when shutdown came before exit; otherwise 1.
    return *exitstatus;
}

void server::send(const json& message) {
    if (!writable) return;
    // The replace handler turns invalid UTF-8 from the documents into replacement characters, so
    // dump does not throw.
    writable = write(out, message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void server::reply(const json& id, json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void server::fail(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Returns nothing and never throws on bad input. Each failure becomes an error response for
// requests, and notifications fail silently.
void server::handle(std::string body) {
    // Parsing without exceptions: a failure yields a discarded value, tested next.
    json message = json::parse(body, nullptr, false);
    // Frees the body at once, since the parsed message already holds its text.
    std::string().swap(body);
    if (message.is_discarded()) {
        fail(nullptr, parseerror, "the message is no JSON");
        return;
    }
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request of ours (we send none), or no message.
        if (message.is_object() && !message.contains("method") &&
            (message.contains("result") || message.contains("error")))
            return;
        // The error echoes the message's id when it has one, else null.
        const json id = message.is_object() && message.contains("id") ? message["id"] : json();
        fail(id, invalidrequest, "a request needs a method");
        return;
    }
    const std::string method = message["method"];
    // Handlers look parameters up with at(). A missing key then throws a json exception, which
    // becomes invalidparams below.
    if (!message.contains("params")) message["params"] = json::object();
    json& params = message["params"];
    const bool isrequest = message.contains("id");
    const json id = isrequest ? message["id"] : json();
    // JSON-RPC allows only string or integer ids. A bad id cannot be echoed, so the error carries
    // null.
    if (isrequest && !id.is_string() && !id.is_number_integer()) {
        fail(nullptr, invalidrequest, "a request's id is a number or a string");
        return;
    }
    try {
        if (isrequest)
            request(id, method, params);
        else
            notification(method, params);
    } catch (const json::exception& e) {
        // Failed notifications are dropped, since a notification gets no response.
        if (isrequest) fail(id, invalidparams, std::string("bad parameters: ") + e.what());
    } catch (const std::bad_alloc&) {
        if (isrequest) fail(id, internalerror, "out of memory");
    }
}

// initialize is handled even when it comes twice. Shutdown is tested first, so nothing, initialize
// included, is served after it.
void server::request(const json& id, const std::string& method, const json& params) {
    if (shutdown) {
        fail(id, invalidrequest, "the server is shutting down");
        return;
    }
    if (method == "initialize") {
        initialized = true;
        // Change kind 2 asks for incremental edits, which didChange applies range by range. UTF-16
        // positions are why every column sent is converted with utf16column and every column
        // received with bytecolumn.
        const json capabilities = {
            {"positionEncoding", "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", true}}},
            {"hoverProvider", true},
            {"inlayHintProvider", true},
            {"completionProvider", json::object()},
            {"documentSymbolProvider", true},
        };
        reply(id, {{"capabilities", capabilities},
                   {"serverInfo", {{"name", "wavelark"}, {"version", WAVELARK_FULL_VERSION}}}});
        return;
    }
    if (!initialized) {
        fail(id, notinitialized, "initialize first");
        return;
    }
    if (method == "shutdown") {
        shutdown = true;
        reply(id, nullptr);
    } else if (method == "textDocument/hover") {
        reply(id, hover(params));
    } else if (method == "textDocument/inlayHint") {
        reply(id, inlayhints(params));
    } else if (method == "textDocument/completion") {
        // The same full list every time, marked complete so the client filters it.
        json items = json::array();
        for (const letter& l : letters)
            items.push_back(
                {{"label", l.label}, {"kind", completionkeyword}, {"detail", l.detail}});
        reply(id, {{"isIncomplete", false}, {"items", items}});
    } else if (method == "textDocument/documentSymbol") {
        reply(id, symbols(params));
    } else {
        fail(id, methodnotfound, "no method " + method);
    }
}

// exit is honoured even before initialize. Every other notification waits for initialize.
void server::notification(const std::string& method, json& params) {
    if (method == "exit") {
        exitstatus = shutdown ? 0 : 1;
        return;
    }
    if (!initialized) return;
    if (method == "textDocument/didOpen") {
        json& item = params.at("textDocument");
        const std::string uri = item.at("uri");
        // The same key rule as everywhere: the path when the URI is a file, else the URI itself.
        const std::string key = pathofuri(uri).value_or(uri);
        // The text is moved out of params, so a large document is not copied.
        documents[key] = {uri, std::move(item.at("text").get_ref<std::string&>())};
        const place p = placeof(key);
        if (p.what != place::other) dirty.insert(p.folder);
    } else if (method == "textDocument/didChange") {
        const std::string uri = params.at("textDocument").at("uri");
        const std::string key = pathofuri(uri).value_or(uri);
        const auto doc = documents.find(key);
        // Changes to a document that was never opened are ignored.
        if (doc == documents.end()) return;
        // Changes apply in order, each to the text left by the one before. A change without a
        // range replaces the whole text.
        for (json& change : params.at("contentChanges")) {
            if (!change.contains("range")) {
                doc->second.text = std::move(change.at("text").get_ref<std::string&>());
                continue;
            }
            const json& range = change.at("range");
            applyedit(doc->second.text, range.at("start").at("line"),
                      range.at("start").at("character"), range.at("end").at("line"),
                      range.at("end").at("character"), change.at("text").get<std::string>());
        }
        const place p = placeof(key);
        if (p.what != place::other) dirty.insert(p.folder);
    } else if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri");
        const std::string key = pathofuri(uri).value_or(uri);
        // Closing drops the open text, so the folder's next check reads the file from disk
        // instead.
        documents.erase(key);
        const place p = placeof(key);
        if (p.what != place::other) dirty.insert(p.folder);
    } else if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles") {
        // Files on disk that are not open may have changed.
        for (const auto& [folder, state] : tunes) dirty.insert(folder);
    }
    // Every other notification ($/cancelRequest, initialized, ...) needs
    // nothing.
}

// Does not touch the cache of tunes. A non-regular file, a missing one or one that cannot be
// opened gives nullopt. Binary mode keeps the bytes as they are.
std::optional<std::string> server::textof(const std::string& path) const {
    if (const auto doc = documents.find(path); doc != documents.end()) return doc->second.text;
    std::error_code failed;
    if (!fs::is_regular_file(path, failed)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string server::urifor(const std::string& path) const {
    if (const auto doc = documents.find(path); doc != documents.end()) return doc->second.uri;
    return uriofpath(path);
}

void server::checkdirty() {
    // Checks may mark folders again. The moved-from set is in an unspecified state, hence the
    // clear.
    const std::set<std::string> folders = std::move(dirty);
    dirty.clear();
    for (const std::string& folder : folders) check(folder);
}

// For a score, `folder` is the score file's own path, and only that text is read. For a folder,
// channels.txt and every possible channel file are read; an absent file passes a null pointer and
// length 0.
void server::check(const std::string& folder) {
    tunestate& state = tunes[folder];
    const std::string prefix = folder + "/";
    const bool score = placeof(folder).what == place::score;
    // A score's text; a folder's channels.txt and channel files.
    const std::optional<std::string> index = textof(score ? folder : prefix + "channels.txt");
    std::array<std::optional<std::string>, tunechannels> texts;
    std::array<const char*, tunechannels> pointers{};
    std::array<std::size_t, tunechannels> lengths{};
    for (int ch = 0; ch < tunechannels && !score; ++ch) {
        texts[ch] = textof(prefix + "channel" + std::to_string(ch) + ".wlk");
        pointers[ch] = texts[ch] ? texts[ch]->data() : nullptr;
        lengths[ch] = texts[ch] ? texts[ch]->size() : 0;
    }
    wavelark_error error{};
    if (score) {
        // With no score text the tune is cleared, and the check returns before publishing, so
        // published is left as it was.
        state.tune.reset(index ? wavelark_open_score_memory(index->data(), index->size(), 0, &error)
                               : nullptr);
    } else {
        state.tune.reset(wavelark_open_memory(index ? index->c_str() : nullptr, pointers.data(),
                                              lengths.data(), tunechannels, 0, &error));
    }
    if (score && !index) return;
    // A score is checked under the name the library gives it from memory,
    // so that its messages read as they would from the file.
    const checkfindings found =
        findings(state.tune.get(), error, score ? std::string(memoryscore) : folder, mostlints);

    // Each diagnostic on its file, in the protocol's units.
    std::map<std::string, json> byfile;
    // The text the check read for a path, so ranges are measured against the same bytes. Any other
    // file gives an empty view.
    auto textfor = [&](const std::string& path) -> std::string_view {
        const place p = placeof(path);
        if ((p.what == place::index || p.what == place::score) && index) return *index;
        if (p.what == place::channelfile && texts[p.channel]) return *texts[p.channel];
        return {};
    };
    // Converts one library diagnostic into the protocol's form and files it under the path it
    // belongs to. Errors get an error's severity and the described text; warnings keep their
    // message.
    auto add = [&](const diagnostic& d, bool error) {
        std::string path = d.file;
        // A tune read from memory names its files in the folder "tune".
        if (score && path == memoryscore) path = folder;
        // For example "tune/channel2.wlk" becomes prefix + "channel2.wlk".
        if (!score && path.rfind(memoryfolder, 0) == 0)
            path = prefix + path.substr(memoryfolder.size());
        std::string message = error ? described(d) : d.message;
        // A problem of a file that is not there, or of the folder itself,
        // shows in channels.txt, or where that is missing too, in every
        // open file of the tune.
        auto present = [&](const std::string& file) {
            std::error_code failed;
            return documents.count(file) != 0 || fs::is_regular_file(file, failed);
        };
        // A problem that cannot be shown in its own file goes at the start of channels.txt when
        // that exists, or else at the start of each open file of the tune. With neither, it is
        // dropped. The file's name leads the message unless the problem is about the folder
        // itself.
        if (placeof(path).what == place::other || !present(path)) {
            if (path != folder) message = fs::path(path).filename().string() + ": " + message;
            std::vector<std::string> instead;
            if (present(prefix + "channels.txt")) {
                instead.push_back(prefix + "channels.txt");
            } else {
                for (const auto& [file, doc] : documents)
                    if (placeof(file).what != place::other && placeof(file).folder == folder)
                        instead.push_back(file);
            }
            const json range = {{"start", {{"line", 0}, {"character", 0}}},
                                {"end", {{"line", 0}, {"character", 0}}}};
            for (const std::string& file : instead) {
                json& list = byfile[file];
                if (list.is_null()) list = json::array();
                list.push_back({{"range", range},
                                {"severity", error ? severityerror : severitywarning},
                                {"source", "wavelark"},
                                {"message", message}});
            }
            return;
        }
        const std::string_view text = textfor(path);
        // The library counts lines and columns from 1; a 0 or less clamps to the start.
        int line = std::max(d.line - 1, 0);
        int from = std::max(d.column - 1, 0);
        int endline = line;
        int to = from;
        // An explicit end is used as given. Otherwise an error covers one byte, and a warning runs
        // to the next blank. For example a warning at column 4 of "c4 xy8 e4" covers "xy8", bytes
        // 3 to 6.
        if (d.endline > 0) {
            endline = d.endline - 1;
            to = d.endcolumn - 1;
        } else if (d.line > 0) {
            // The character there, or the word of a warning.
            const std::string_view content = lineof(text, line);
            std::size_t end = static_cast<std::size_t>(from);
            if (error) {
                end = std::min(end + 1, content.size());
            } else {
                while (end < content.size() && content[end] != ' ' && content[end] != '\t') ++end;
            }
            // The end never falls before the start, even when the start is past the line's end.
            to = static_cast<int>(std::max(end, static_cast<std::size_t>(from)));
        }
        const std::string_view first = lineof(text, line);
        const std::string_view last = endline == line ? first : lineof(text, endline);
        // Columns are bytes until here, and the protocol wants UTF-16 units.
        const json range = {{"start", {{"line", line}, {"character", utf16column(first, from)}}},
                            {"end", {{"line", endline}, {"character", utf16column(last, to)}}}};
        json& list = byfile[path];
        if (list.is_null()) list = json::array();
        list.push_back({{"range", range},
                        {"severity", error ? severityerror : severitywarning},
                        {"source", "wavelark"},
                        {"message", message}});
    };
    // Errors are added first, so in each file's list they come before warnings.
    for (const diagnostic& d : found.errors) add(d, true);
    for (const diagnostic& d : found.warnings) add(d, false);

    // Each file of the tune that is open, or had diagnostics, hears once
    // what it has now, none included.
    std::set<std::string> files = std::move(state.published);
    for (const auto& [path, list] : byfile) files.insert(path);
    for (const auto& [path, doc] : documents) {
        const place p = placeof(path);
        if (p.what != place::other && p.folder == folder) files.insert(path);
    }
    state.published.clear();
    for (const std::string& path : files) {
        const auto list = byfile.find(path);
        publish(path, list != byfile.end() ? list->second : json::array());
        // A closed file that was just cleared is dropped, so it is not sent an empty list again.
        if (list != byfile.end() || documents.count(path) != 0) state.published.insert(path);
    }
}

void server::publish(const std::string& path, const json& diagnostics) {
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", urifor(path)}, {"diagnostics", diagnostics}}}});
}

// Answers only for open channel files and scores. It checks at once when the folder is dirty or
// has never been checked, so answers match the latest edits even before run's deferred check.
std::optional<server::channelat> server::channelof(const json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    const std::string key = pathofuri(uri).value_or(uri);
    const place p = placeof(key);
    const auto doc = documents.find(key);
    if ((p.what != place::channelfile && p.what != place::score) || doc == documents.end())
        return std::nullopt;
    // Answers come from the text as it is now.
    if (dirty.count(p.folder) != 0 || tunes.count(p.folder) == 0) {
        dirty.erase(p.folder);
        check(p.folder);
    }
    wavelark_tune* tune = tunes[p.folder].tune.get();
    // No tune means the last check could not open one. A score's channel is -1, so only channel
    // files can fail the count test.
    if (tune == nullptr || p.channel >= wavelark_channels(tune)) return std::nullopt;
    if (p.what == place::score)
        return channelat{tune, 0, wavelark_channels(tune) - 1, &doc->second};
    return channelat{tune, p.channel, p.channel, &doc->second};
}

// The commands on lines first to last of a channel, however many.
std::vector<wavelark_command> commandsof(wavelark_tune* tune, int channel, int first, int last) {
    // The first call has room for 64 commands. When the returned count is larger, the buffer is
    // grown to that count and the call repeated. For example 100 commands need a second call with
    // 100 slots. The final resize trims to the count.
    std::vector<wavelark_command> found(64);
    const long count = wavelark_commands(tune, channel, first, last, found.data(), found.size());
    if (count < 0) return {};
    if (static_cast<std::size_t>(count) > found.size()) {
        found.resize(static_cast<std::size_t>(count));
        wavelark_commands(tune, channel, first, last, found.data(), found.size());
    }
    found.resize(static_cast<std::size_t>(count));
    return found;
}

json server::hover(const json& params) {
    // The character is in UTF-16 units and is turned into a byte column below.
    const int line = params.at("position").at("line");
    const int character = params.at("position").at("character");
    const std::optional<channelat> at = channelof(params);
    if (!at) return nullptr;
    // The document text is the one the check used, since textof prefers open documents, so its
    // columns match the commands'.
    const std::string_view content = lineof(at->doc->text, line);
    const int column = bytecolumn(content, character);
    // A command of a phrase played several times tells of the first play by
    // the lowest-numbered part that plays it.
    for (int channel = at->first; channel <= at->last; ++channel) {
        for (const wavelark_command& c : commandsof(at->tune, channel, line, line)) {
            // A command that goes on past this line is taken to end at the line's end.
            const int end = c.end_line > line ? static_cast<int>(content.size()) : c.end_character;
            // Each command is at least one column wide, so a zero-width one can still be hovered.
            if (column < c.character || column >= std::max(end, c.character + 1)) continue;
            const json range = {
                {"start", {{"line", line}, {"character", utf16column(content, c.character)}}},
                {"end", {{"line", line}, {"character", utf16column(content, end)}}}};
            return {{"contents", {{"kind", "markdown"}, {"value", hovertext(c)}}},
                    {"range", range}};
        }
    }
    return nullptr;
}

// Lines first to last of the requested range are asked for, across every channel the document
// covers.
json server::inlayhints(const json& params) {
    json hints = json::array();
    const json& range = params.at("range");
    const int first = range.at("start").at("line");
    const int last = range.at("end").at("line");
    const std::optional<channelat> at = channelof(params);
    if (!at) return hints;
    // One hint a line, at its first event: a line of a phrase tells when the
    // phrase is first played, by whichever part plays it first.
    std::map<int, wavelark_command> firsts;
    for (int channel = at->first; channel <= at->last; ++channel) {
        for (const wavelark_command& c : commandsof(at->tune, channel, first, last)) {
            // Commands with event 0 get no hint.
            if (c.event == 0) continue;
            const auto [seen, added] = firsts.try_emplace(c.line, c);
            // When several channels start on the same line, the earliest start wins. The map keeps
            // the hints in line order.
            if (!added && c.start < seen->second.start) seen->second = c;
        }
    }
    for (const auto& [line, c] : firsts) {
        const std::string_view content = lineof(at->doc->text, line);
        hints.push_back(
            {{"position", {{"line", line}, {"character", utf16column(content, c.character)}}},
             {"label", clocktime(c.start)},
             {"paddingRight", true},
             {"tooltip", "the time at which this line's first event starts"}});
    }
    return hints;
}

json server::symbols(const json& params) {
    json found = json::array();
    // Channel files and channels.txt have no named parts; a score has its
    // parts and phrases.
    const std::optional<channelat> at = channelof(params);
    // The first call, with no buffer, only counts the sections; a channel file or failed count
    // gives no symbols.
    if (!at || wavelark_score_sections(at->tune, nullptr, 0) <= 0) return found;
    std::vector<wavelark_score_section> sections(
        static_cast<std::size_t>(wavelark_score_sections(at->tune, nullptr, 0)));
    wavelark_score_sections(at->tune, sections.data(), sections.size());
    const std::string_view text = at->doc->text;
    auto position = [&](int line, int character) {
        return json{{"line", line}, {"character", utf16column(lineof(text, line), character)}};
    };
    for (const wavelark_score_section& s : sections) {
        // Parts are shown as namespaces named by channel, and phrases as functions named by their
        // text. The full range is the whole section, and the selection ends at its head.
        const bool part = s.kind == WAVELARK_SECTION_PART;
        found.push_back({{"name", part ? "channel " + std::to_string(s.channel)
                                       : "phrase " + std::string(s.name, s.name_length)},
                         {"detail", part ? std::string(wavelark_wave_name(s.wave)) : std::string()},
                         {"kind", part ? symbolnamespace : symbolfunction},
                         {"range",
                          {{"start", position(s.line, s.character)},
                           {"end", position(s.end_line, s.end_character)}}},
                         {"selectionRange",
                          {{"start", position(s.line, s.character)},
                           {"end", position(s.head_line, s.head_character)}}}});
    }
    return found;
}

}  // namespace

// Blocks until the client sends exit or the connection fails, and returns the process's exit
// status.
int serve(int in, int out) { return server(in, out).run(); }

}  // namespace lsp
