// wavelark --check and the three forms of diagnostics: every channel's first
// error, the warnings about what is legal but almost always a mistake, and
// the plain, gnu and JSON lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "driver/check.h"
#include "driver/diagnostics.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// Splits text on '\n' with getline, so a final newline adds no empty line, empty text gives no
// lines, and a '\r' stays at the end of its line.
std::vector<std::string> linesof(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What one in-process check gives back: the status checktune returned and its output cut into
// lines.
struct report {
    int status;
    std::vector<std::string> lines;
};

// Runs checktune in this process with a string stream in place of standard output, so the tests
// compare exact lines without starting the program.
report check(const fs::path& tune, diagnosticformat format) {
    std::ostringstream out;
    const int status = checktune(tune.string(), format, out);
    return {status, linesof(out.str())};
}

// A flat JSON object of strings and whole numbers, as the JSON form prints
// one per line, its strings decoded to the bytes they stand for; anything
// else fails the test.
using jsonvalue = std::variant<std::string, long long>;
// Walks the text with one cursor, at, shared by the lambdas below: a brace, then pairs of a quoted
// key, a colon and a value, separated by commas. A later duplicate key overwrites the earlier one
// in the map. On any failure it records a test failure and returns the fields read so far.
std::map<std::string, jsonvalue> parseobject(const std::string& text) {
    std::map<std::string, jsonvalue> fields;
    std::size_t at = 0;
    // Moving at to the end makes every loop below stop at once, so one failure ends the whole
    // parse instead of cascading.
    auto fail = [&](const char* what) {
        ADD_FAILURE() << what << " at " << at << " in " << text;
        at = text.size();
    };
    auto skip = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
    };
    auto expect = [&](char c) {
        skip();
        // The comma operator reports the failure and still yields false to the caller.
        if (at >= text.size() || text[at] != c) return fail("expected a character"), false;
        ++at;
        return true;
    };
    // Reads one quoted string and turns its escapes back into the bytes they stand for; any other
    // escaped character, such as a quote or a backslash, stands for itself.
    auto string = [&]() -> std::string {
        std::string s;
        if (!expect('"')) return s;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (c == '\\') {
                const char e = text[at++];
                if (e == 'n')
                    c = '\n';
                else if (e == 'r')
                    c = '\r';
                else if (e == 't')
                    c = '\t';
                else if (e == 'u') {
                    // \udc80 to \udcff stand for the bytes 0x80 to 0xFF
                    // that are no UTF-8; every other escape is a character
                    // below U+0800 here, written as UTF-8.
                    const int code = std::stoi(text.substr(at, 4), nullptr, 16);
                    at += 4;
                    if (code >= 0xDC80 && code <= 0xDCFF) {
                        c = static_cast<char>(code - 0xDC00);
                    } else if (code < 0x80) {
                        c = static_cast<char>(code);
                    } else if (code < 0x800) {
                        s += static_cast<char>(0xC0 | (code >> 6));
                        c = static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        fail("an escape this parser does not know");
                    }
                } else
                    c = e;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                fail("a raw control character");
            }
            s += c;
        }
        // The closing quote; if the loop ran off the end, this reports the failure.
        expect('"');
        return s;
    };
    // Anything before the opening brace other than blanks fails at once, with no fields.
    if (!expect('{')) return fields;
    while (at < text.size()) {
        const std::string key = string();
        if (!expect(':')) break;
        skip();
        // The first character chooses the value type: a quote means a string, anything else must
        // be a run of digits and minus signs read as a whole number, so fractions, booleans, null
        // and nested values all fail.
        if (text[at] == '"') {
            fields[key] = string();
        } else {
            std::size_t end = at;
            while (end < text.size() && (std::isdigit(text[end]) || text[end] == '-')) ++end;
            if (end == at) return fail("a value that is no string or number"), fields;
            fields[key] = std::stoll(text.substr(at, end - at));
            at = end;
        }
        skip();
        // The closing brace ends the parse; anything after it on the line is not looked at.
        if (text[at] == '}') return fields;
        // Between pairs only a comma is accepted, so a missing comma or an unexpected character
        // fails here.
        if (!expect(',')) break;
    }
    // Reached only when the text ran out before a closing brace, or after a failure left at at the
    // end.
    fail("no closing brace");
    return fields;
}

// A tune with an error in three of its four channels, whose folder shows the
// warnings that do not need a render: a wave type with no generator, a wave
// type the count leaves unread, a channel file beyond the count.
fs::path brokentune(const scratchdir& dir) {
    const fs::path tune =
        dir.tune("broken", "4 0 7 -1\n3 9\n",
                 {"l100 c1 d1\r\ne1\n", "o4 c1\n\tc1\n", "c1 w(5 4\n", "c1 c1\n"});
    // A fifth channel file, numbered beyond the count of 4, draws the never-played warning; it has
    // no position in any form.
    dir.write("broken/channel5.wlk", "c1\n");
    return tune;
}

}  // namespace

TEST(Check, ReportsEveryChannelsFirstErrorAndTheFolderWarnings) {
    scratchdir dir;
    const fs::path tune = brokentune(dir);
    const std::string t = tune.string();

    const report plain = check(tune, diagnosticformat::plain);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.lines,
              (std::vector<std::string>{
                  "ERROR: invalid syntax at character 10 of line 0 of channel 0",
                  "ERROR: invalid syntax at character 0 of line 1 of channel 1",
                  "ERROR: must close w ()s at character 6 of line 0 of channel 2",
                  "WARNING- " + t +
                      "/channels.txt: wave type 7 has no generator: channel 1 plays a square wave "
                      "(0) (at character 4 of line 0)",
                  "WARNING- " + t +
                      "/channels.txt: wave type -1 is silent: channel 2 sounds nothing, though its "
                      "notes still count for the tune's length (at character 6 of line 0)",
                  "WARNING- " + t +
                      "/channels.txt: 4 channels take 4 wave types: this number and all after "
                      "it are never read (at character 2 of line 1)",
                  "WARNING- " + t + "/channel5.wlk: never played: channels.txt gives 4 channels",
                  t + ": 3 errors, 4 warnings",
              }));

    // Gnu appends what stands at the error's position: a carriage return, a tab, or a blank where
    // w's parenthesis should close.
    const report gnu = check(tune, diagnosticformat::gnu);
    EXPECT_EQ(gnu.status, 1);
    EXPECT_EQ(gnu.lines,
              (std::vector<std::string>{
                  t + "/channel0.wlk:1:11: error: invalid syntax: carriage return (a Windows line "
                      "end?)",
                  t + "/channel1.wlk:2:1: error: invalid syntax: tab (indent with blanks)",
                  t + "/channel2.wlk:1:7: error: must close w ()s: blank",
                  t + "/channels.txt:1:5: warning: wave type 7 has no generator: channel 1 plays "
                      "a square wave (0)",
                  t + "/channels.txt:1:7: warning: wave type -1 is silent: channel 2 sounds "
                      "nothing, though its notes still count for the tune's length",
                  t + "/channels.txt:2:3: warning: 4 channels take 4 wave types: this number and "
                      "all after it are never read",
                  t + "/channel5.wlk: warning: never played: channels.txt gives 4 channels",
              }));

    // JSON prints exactly one object for each of the seven diagnostics and no summary line, so the
    // count here must match the gnu lines.
    const report json = check(tune, diagnosticformat::json);
    EXPECT_EQ(json.status, 1);
    ASSERT_EQ(json.lines.size(), 7u);
    const auto first = parseobject(json.lines[0]);
    EXPECT_EQ(std::get<std::string>(first.at("file")), t + "/channel0.wlk");
    EXPECT_EQ(std::get<long long>(first.at("line")), 1);
    EXPECT_EQ(std::get<long long>(first.at("column")), 11);
    EXPECT_EQ(std::get<std::string>(first.at("severity")), "error");
    EXPECT_EQ(std::get<std::string>(first.at("message")), "invalid syntax");
    // found holds the raw character itself, here a carriage return, not a description of it as gnu
    // gives.
    EXPECT_EQ(std::get<std::string>(first.at("found")), "\r");
    EXPECT_EQ(std::get<long long>(first.at("channel")), 0);
    // Each JSON object also carries the plain form's line, so a reader of JSON loses nothing the
    // plain form says.
    EXPECT_EQ(std::get<std::string>(first.at("plain")),
              "ERROR: invalid syntax at character 10 of line 0 of channel 0");
    // The warning about channel5.wlk has no position and no channel, so its object simply lacks
    // those keys rather than holding zeros.
    const auto extra = parseobject(json.lines[6]);
    EXPECT_EQ(std::get<std::string>(extra.at("file")), t + "/channel5.wlk");
    EXPECT_EQ(std::get<std::string>(extra.at("severity")), "warning");
    EXPECT_EQ(extra.count("line"), 0u);
    EXPECT_EQ(extra.count("found"), 0u);
    EXPECT_EQ(extra.count("channel"), 0u);
    // Parsing every line lets parseobject flag any line that is not well-formed JSON.
    for (const std::string& line : json.lines) parseobject(line);
}

// A tune without errors: its channels' lengths and last notes are checked,
// each warning at the last event of its channel.
TEST(Check, WarnsOfUnevenLengthsAndNotesThatRingOn) {
    // Three channels: channel 0 plays two 100-frame notes and a rest, ending at frame 300; channel
    // 1 plays one note and stops at frame 100; channel 2 holds only a comment and draws no
    // warning.
    scratchdir dir;
    const fs::path tune =
        dir.tune("tune", "3 0 1 2\n", {"l100 c1 d1 r1\n", "l100 c1\n", "; none\n"});
    const std::string t = tune.string();
    const report gnu = check(tune, diagnosticformat::gnu);
    EXPECT_EQ(gnu.status, 0);
    EXPECT_EQ(gnu.lines,
              (std::vector<std::string>{
                  t + "/channel1.wlk:1:6: warning: its last event ends at frame 100 (0:00.002), "
                      "the longest channel's at frame 300 (0:00.006)",
                  t + "/channel1.wlk:1:6: warning: its last note goes on sounding from frame 100 "
                      "to the end of the tune at frame 301; end the channel with a rest",
              }));
    // Without errors the plain form still ends with its summary line, here counting the two
    // warnings.
    const report plain = check(tune, diagnosticformat::plain);
    EXPECT_EQ(plain.lines.back(), t + ": 0 errors, 2 warnings");

    // Both channels end at frame 200, one on a rest and one on a note, and neither draws a
    // warning; channels.txt has no final newline and is still read.
    const fs::path clean = dir.tune("clean", "2 0 1", {"l100 c1 r1\n", "l100 r1 c1\n"});
    const report ok = check(clean, diagnosticformat::plain);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.lines, std::vector<std::string>{clean.string() + ": 0 errors, 0 warnings"});
    // With nothing to report, gnu prints nothing at all, while plain still prints its summary
    // line.
    EXPECT_TRUE(check(clean, diagnosticformat::gnu).lines.empty());
}

// The warnings of the notation come with the errors of other channels; with
// warnings alone the status is 0.
TEST(Check, WarnsOfTheNotationBesideAnotherChannelsError) {
    // Channel 0 fails at the x, character 3; channel 1 is still read in full, and its warnings
    // follow the error.
    scratchdir dir;
    const fs::path tune = dir.tune("tune", "2 0 0\n", {"c4 x\n", "v300 c r1 *7\n"});
    const std::string t = tune.string();
    const report plain = check(tune, diagnosticformat::plain);
    EXPECT_EQ(plain.status, 1);
    // 300 wraps past 255 to 300 - 256 = 44; a note with no length lasts one frame; *7 names a
    // channel the two-channel tune lacks.
    EXPECT_EQ(plain.lines,
              (std::vector<std::string>{
                  "ERROR: invalid syntax at character 3 of line 0 of channel 0",
                  "WARNING- " + t +
                      "/channel1.wlk: v300 wraps around to volume 44: the most is 255 (at "
                      "character 0 of line 0)",
                  "WARNING- " + t +
                      "/channel1.wlk: c has no length: it lasts one frame (at character 5 of "
                      "line 0)",
                  "WARNING- " + t +
                      "/channel1.wlk: *7 names channel 7, which the tune does not have: no ring "
                      "modulation (at character 10 of line 0)",
                  t + ": 1 error, 3 warnings",
              }));
    const report json = check(tune, diagnosticformat::json);
    ASSERT_EQ(json.lines.size(), 4u);
    const auto volume = parseobject(json.lines[1]);
    EXPECT_EQ(std::get<long long>(volume.at("line")), 1);
    EXPECT_EQ(std::get<long long>(volume.at("column")), 1);
    EXPECT_EQ(std::get<long long>(volume.at("channel")), 1);
    EXPECT_EQ(std::get<std::string>(volume.at("severity")), "warning");

    // Two warnings and no error: the status stays 0 whatever the warnings are.
    const fs::path onlywarnings = dir.tune("warned", "1 0\n", {"v256 c4 r\n"});
    const report warned = check(onlywarnings, diagnosticformat::gnu);
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.lines.size(), 2u);
}

// A file full of the same mistake gives a bounded report.
TEST(Check, TellsHowManyWarningsOfTheNotationItLeavesOut) {
    // 10005 rests with no length draw one warning each; the report shows the first 10000 of them.
    scratchdir dir;
    std::string text;
    for (int i = 0; i < 10005; ++i) text += "r ";
    const fs::path tune = dir.tune("tune", "1 0\n", {text});
    const report plain = check(tune, diagnosticformat::plain);
    EXPECT_EQ(plain.status, 0);
    // 10000 warning lines, one line counting the 5 left out, and the summary make 10002 lines.
    ASSERT_EQ(plain.lines.size(), 10002u);
    EXPECT_EQ(plain.lines[10000], "WARNING- " + tune.string() +
                                      ": 5 more warnings of the notation like these, not shown");
    // The summary counts 10001 warnings, not the 10005 rests the file holds.
    EXPECT_EQ(plain.lines.back(), tune.string() + ": 0 errors, 10001 warnings");
}

// Errors of the folder itself: the channels cannot be checked.
TEST(Check, ReportsFolderErrorsWithoutAPosition) {
    // Six channels are asked for but only two files exist: channel2.wlk is the error reported,
    // with no line for channel3.wlk. The count above 4 is only a warning.
    scratchdir dir;
    const fs::path missing = dir.tune("missing", "6 0 0 0 0", {"c1", "c1"});
    const std::string t = missing.string();
    const report gnu = check(missing, diagnosticformat::gnu);
    EXPECT_EQ(gnu.status, 1);
    // Folder diagnostics have no line or column, so gnu writes the path and a colon straight
    // before the severity.
    EXPECT_EQ(gnu.lines, (std::vector<std::string>{
                             t + "/channel2.wlk: error: missing file",
                             t + "/channels.txt: warning: Too many channels- 6 requested, "
                                 "4supported.",
                         }));
    const report plain = check(missing, diagnosticformat::plain);
    // Plain keeps its own wording for a missing file, unlike the gnu line.
    EXPECT_EQ(plain.lines[0], "ERROR- Failed to find file " + t + "/channel2.wlk");

    // The channel count is a word, so not even one channel can be read; the error names
    // channels.txt without a position.
    dir.tune("badindex", "two 0", {});
    const report json = check(dir.path() / "badindex", diagnosticformat::json);
    ASSERT_EQ(json.lines.size(), 1u);
    const auto fields = parseobject(json.lines[0]);
    EXPECT_EQ(std::get<std::string>(fields.at("file")),
              (dir.path() / "badindex/channels.txt").string());
    EXPECT_EQ(std::get<std::string>(fields.at("message")), "missing or unreadable channel count");
    EXPECT_EQ(fields.count("line"), 0u);
}

// How a notation error shows the character at its position, in each form.
TEST(Diagnostics, ShowTheCharacterFoundAtTheErrorsPosition) {
    // One notation error for each case, with the text written into channel 0 and compared in both
    // the gnu and the JSON forms.
    struct showcase {
        std::string text;   // channel 0's notation
        std::string gnu;    // the gnu line after the path
        const char* found;  // the JSON "found", or null when absent
    };
    // A quote and a backslash are shown escaped inside gnu's single quotes, a byte below 0x20 as
    // its hex value, a non-ASCII byte as a lone byte (JSON's found holds only that byte), a
    // newline as line end, the end of the file with no found, and a range error with no character
    // at all.
    const std::vector<showcase> cases = {
        {"c1 x1", ":1:4: error: invalid syntax: 'x'", "x"},
        {"c1\n  'x", ":2:3: error: invalid syntax: '\\''", "'"},
        {"c1 \\", ":1:4: error: invalid syntax: '\\\\'", "\\"},
        {"c1\x01", ":1:3: error: invalid syntax: control character 0x01", "\x01"},
        {"c1 \xc3\xa9", ":1:4: error: invalid syntax: byte 0xC3 (not plain ASCII)", "\xc3"},
        {"v64 n5\n",
         ":1:7: error: use '/' to separate volume envelope rise/run or '~' to "
         "separate depth/width for tremolo; no spaces allowed between specifer and "
         "value: line end",
         "\n"},
        {"s5",
         ":1:3: error: use '/' to separate frequency sweep rise/run or '~' to separate "
         "depth/width for vibrato; no spaces allowed between specifer and value: end of "
         "file",
         nullptr},
        {"o6 b#1", ":1:6: error: pitch out of range", nullptr},
    };
    scratchdir dir;
    for (const showcase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case rewrites the same one-channel folder, so only that case's text is checked.
        const fs::path tune = dir.tune("tune", "1 0", {c.text});
        // One error and no summary: a tune with one bad channel gives exactly one gnu line and one
        // JSON line.
        const report gnu = check(tune, diagnosticformat::gnu);
        ASSERT_EQ(gnu.lines.size(), 1u);
        EXPECT_EQ(gnu.lines[0], tune.string() + "/channel0.wlk" + c.gnu);
        const report json = check(tune, diagnosticformat::json);
        ASSERT_EQ(json.lines.size(), 1u);
        const auto fields = parseobject(json.lines[0]);
        if (c.found == nullptr)
            EXPECT_EQ(fields.count("found"), 0u);
        else
            EXPECT_EQ(std::get<std::string>(fields.at("found")), c.found);
    }
}

// Names match exactly and in lower case: GNU and the empty name both give a result that tests
// false.
TEST(Diagnostics, FormatsAreNamedPlainGnuAndJson) {
    EXPECT_EQ(diagnosticformatnamed("plain"), diagnosticformat::plain);
    EXPECT_EQ(diagnosticformatnamed("gnu"), diagnosticformat::gnu);
    EXPECT_EQ(diagnosticformatnamed("json"), diagnosticformat::json);
    EXPECT_FALSE(diagnosticformatnamed("GNU"));
    EXPECT_FALSE(diagnosticformatnamed(""));
}

// A render prints its errors in the form the command line asks for, where the
// plain message goes; the plain form stays the program's own line.
TEST(Diagnostics, RenderErrorsTakeTheFormAskedForWhereThePlainMessageGoes) {
    // Three folders: the default tune with a notation error, gap with one of its two channel
    // files, and many asking for six channels with four files.
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"c1 x"});
    dir.tune("gap", "2 0 0\n", {"c1"});
    dir.tune("many", "6 0 0 0 0 0 0\n", {"l100 c1", "l100 c1", "l100 c1", "l100 c1"});
    auto run = [&](const std::vector<std::string>& args) { return runwavelark(args, dir.path()); };

    // Without -d the folder tune is used; the notation error goes to standard output.
    const runresult plain = run({"-o", "out.wav"});
    EXPECT_EQ(plain.out, "ERROR: invalid syntax at character 3 of line 0 of channel 0\n");
    EXPECT_EQ(plain.status, 1);
    const runresult gnu = run({"-o", "out.wav", "--diagnostics=gnu"});
    // The path is relative, as the folder was given on the command line, and standard error stays
    // empty.
    EXPECT_EQ(gnu.out, "tune/channel0.wlk:1:4: error: invalid syntax: 'x'\n");
    EXPECT_EQ(gnu.err, "");
    EXPECT_EQ(gnu.status, 1);
    // The format may follow --diagnostics as a separate argument as well as after '='.
    const runresult json = run({"-o", "out.wav", "--diagnostics", "json"});
    const auto fields = parseobject(linesof(json.out).at(0));
    EXPECT_EQ(std::get<std::string>(fields.at("file")), "tune/channel0.wlk");
    EXPECT_EQ(std::get<long long>(fields.at("column")), 4);
    EXPECT_EQ(std::get<std::string>(fields.at("found")), "x");
    EXPECT_EQ(std::get<std::string>(fields.at("plain")),
              "ERROR: invalid syntax at character 3 of line 0 of channel 0");
    // A failed render leaves no output file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));

    // A folder error goes to standard error instead, in the form asked for, and standard output
    // stays empty.
    const runresult folder = run({"-d", "gap", "-o", "out.wav", "--diagnostics=gnu"});
    EXPECT_EQ(folder.err, "gap/channel1.wlk: error: missing file\n");
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.status, 1);

    // The channel-count warning goes to standard error and the render still ends with status 0.
    const runresult warned = run({"-d", "many", "-o", "out.wav", "--diagnostics=gnu"});
    EXPECT_EQ(warned.err,
              "many/channels.txt: warning: Too many channels- 6 requested, 4supported.\n");
    EXPECT_EQ(warned.status, 0);
}

// --check through the program: the report on standard output, status 0 for
// a tune without errors and 1 otherwise, the folder "tune" by default.
TEST(Check, ThroughTheProgramEndsWithTheTunesStatus) {
    // tune fails at its x, fine is sound; the plain summary names the folder as it was given on
    // the command line.
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"c1 x"});
    dir.tune("fine", "1 0\n", {"l100 c1 r1\n"});
    const runresult bad = runwavelark({"--check"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(
        bad.out,
        "ERROR: invalid syntax at character 3 of line 0 of channel 0\ntune: 1 error, 0 warnings\n");
    EXPECT_EQ(bad.err, "");
    // A sound tune in gnu form gives empty output and status 0.
    const runresult good = runwavelark({"--check", "-d", "fine", "--diagnostics=gnu"}, dir.path());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    // --check writes nothing into the folder: it holds only the two tunes afterwards.
    EXPECT_EQ(scratchdir::entries(dir.path()), (std::vector<std::string>{"fine", "tune"}));
}

namespace {

// Whether `text` is UTF-8 throughout, as a JSON text must be.
bool isutf8(const std::string& text) {
    // Checks each sequence by its lead byte: below 0x80 is one byte, C2 to DF two, E0 to EF three,
    // F0 to F4 four; C0, C1, stray continuation bytes and F5 up are rejected.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // A lead byte that is not allowed, or a sequence cut short by the end of the text, makes
        // the whole text invalid.
        if (length == 0 || at + length > text.size()) return false;
        // Every following byte must have the form 10xxxxxx; for example C3 A9 passes, as A9 & 0xC0
        // is 0x80.
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

}  // namespace

// JSON carries a path as its bytes: UTF-8 as it is, so that an editor opens
// the file it names, and any byte that is no UTF-8 as \udcXX, which decodes
// back to that byte. Every line stays UTF-8, whatever the folder is called.
TEST(Diagnostics, JsonPathsDecodeBackToTheirBytes) {
    // Each case names a folder by its raw bytes and gives a part of the JSON line that must appear
    // there byte for byte.
    struct namecase {
        const char* what;
        std::string folder;
        const char* literal;  // what the line holds as it is, or null
    };
    const std::vector<namecase> cases = {
        {"UTF-8", "caf\xc3\xa9", "caf\xc3\xa9/channel1.wlk"},
        {"four bytes of UTF-8", "tune \xf0\x9f\x8e\xb5", "tune \xf0\x9f\x8e\xb5/"},
        {"Latin-1", "\xe9t\xe9", "\\udce9t\\udce9/"},
        {"UTF-8 cut short", "caf\xc3", "caf\\udcc3/"},
        {"an overlong form", "\xc0\xaf", "\\udcc0\\udcaf/"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\udced\\udca0\\udc80/"},
        {"UTF-8 next to a stray byte", "\xc3\xa9\xff", "\xc3\xa9\\udcff/"},
    };
    scratchdir dir;
    for (const namecase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two channels with one file: the missing channel1.wlk puts the folder's name into the
        // error's path.
        dir.tune(c.folder, "2 0 0\n", {"c1 x1"});
        const report checked = check(dir.path() / c.folder, diagnosticformat::json);
        const runresult rendered =
            runwavelark({"-d", c.folder, "-o", "out.wav", "--diagnostics=json"}, dir.path());
        // The in-process check gives an absolute path on its first line, while the render gives
        // the path relative to -d on standard error, where folder errors go.
        const std::vector<std::string> lines = {checked.lines.at(0), linesof(rendered.err).at(0)};
        const std::vector<std::string> files = {(dir.path() / c.folder).string() + "/channel1.wlk",
                                                c.folder + "/channel1.wlk"};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(isutf8(lines[i])) << lines[i];
            EXPECT_NE(lines[i].find(c.literal), std::string::npos) << lines[i];
            const auto fields = parseobject(lines[i]);
            // Decoding the file field must give back exactly the bytes of the folder's name.
            EXPECT_EQ(std::get<std::string>(fields.at("file")), files[i]);
            EXPECT_EQ(std::get<std::string>(fields.at("plain")),
                      "ERROR- Failed to find file " + files[i]);
        }
        // The same folder rewritten with one channel gives a notation error, whose path decodes
        // the same way.
        const report error = check(dir.tune(c.folder, "1 0\n", {"c1 x1"}), diagnosticformat::json);
        EXPECT_EQ(std::get<std::string>(parseobject(error.lines.at(0)).at("file")),
                  (dir.path() / c.folder).string() + "/channel0.wlk");
    }
}

// Every report fails with a message and status 1 when standard output
// cannot take it: a full disk, or a reader that has quit.
TEST(Check, AReportThatCannotBeWrittenFails) {
    // A sound tune; each case makes writing the report to standard output fail.
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"l100 c1 r1\n"});
    struct reportcase {
        std::vector<std::string> args;
        bool deaf;  // else /dev/full
        const char* reason;
    };
    // /dev/full fails every write with no space left; a deaf standard output gives a broken pipe;
    // --info and a JSON report about a missing folder fail the same way.
    const std::vector<reportcase> cases = {
        {{"--check"}, false, "No space left on device"},
        {{"--check"}, true, "Broken pipe"},
        {{"--check", "--diagnostics=json", "-d", "missing"}, false, "No space left on device"},
        {{"--info"}, false, "No space left on device"},
    };
    for (const reportcase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + (c.deaf ? " to a reader that quit" : ""));
        launch how;
        how.args = c.args;
        how.cwd = dir.path();
        how.deafstdout = c.deaf;
        if (!c.deaf) how.stdoutfile = "/dev/full";
        const runresult r = start(how);
        // Status 1 and one line on standard error naming the reason, even though the tune itself
        // is sound.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("wavelark: cannot write the report to standard output: ") +
                             c.reason + "\n");
    }
}

// The character a message shows is the one the library read, whatever the
// channel's file is: a FIFO gives its text once, and opening it again to
// look would wait for a writer for ever; standard input, read through
// /dev/stdin, has moved on. Every form and every way of running says it at
// once.
TEST(Diagnostics, TheCharacterShownIsTheOneTheLibraryRead) {
    // channel0.wlk becomes a FIFO, so its text can be read only once and only while a writer holds
    // it open.
    scratchdir dir;
    dir.tune("tune", "1 0\n", {""});
    const fs::path fifo = dir.path() / "tune/channel0.wlk";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The same error each time: the x at character 3, shown as the byte that was read.
    const std::string gnu = "tune/channel0.wlk:1:4: error: invalid syntax: 'x'";
    const std::string json =
        "{\"file\": \"tune/channel0.wlk\", \"line\": 1, \"column\": 4, "
        "\"severity\": \"error\", \"message\": \"invalid syntax\", "
        "\"found\": \"x\", \"channel\": 0, \"plain\": \"ERROR: invalid "
        "syntax at character 3 of line 0 of channel 0\"}";
    struct fifocase {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // Rendering to a file, --info, --check and --stems report on standard output; rendering to
    // standard output with -o - sends the report to standard error.
    const std::vector<fifocase> cases = {
        {{"-o", "x.wav", "--diagnostics=gnu"}, gnu + "\n", ""},
        {{"-o", "-", "--diagnostics=json"}, "", json + "\n"},
        {{"--info", "--diagnostics=json"}, json + "\n", ""},
        {{"--check", "--diagnostics=gnu"}, gnu + "\n", ""},
        {{"--stems", "-o", "x.wav", "--diagnostics=gnu"}, gnu + "\n", ""},
    };
    for (const fifocase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Opening for writing blocks until the run opens the FIFO for reading; the writer then
        // hands over the five bytes once.
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, "c1 x1", 5), 5);
            ::close(fd);
        });
        launch how;
        how.args = c.args;
        how.cwd = dir.path();
        const auto started = std::chrono::steady_clock::now();
        running run(how);
        // A run that waits on the FIFO again is killed after five seconds, so the loop never
        // hangs.
        const auto deadline = started + std::chrono::seconds(5);
        while (!run.ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!run.ended()) ::kill(run.pid(), SIGKILL);
        const runresult r = run.wait();
        // Should the run never have opened the FIFO, the writer is let go.
        const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        // The join must come after the release open, or it would wait for ever on a writer still
        // blocked in open.
        writer.join();
        if (release >= 0) ::close(release);
        // Well under the deadline: the message must not wait on a second read of the file.
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }

    // Standard input through its path, from a pipe.
    fs::remove(fifo);
    // channel0.wlk now links to /dev/stdin, so the notation comes from the shell's pipe, which can
    // be read only once.
    fs::create_symlink("/dev/stdin", fifo);
    const std::string command = "cd '" + dir.path().string() + "' && printf 'c1 x1' | '" +
                                WAVELARK_BINARY + "' --check --diagnostics=gnu > report.txt";
    // A nonzero result from system means the run failed on the x, and the report file holds its
    // gnu line.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(readfile(dir.path() / "report.txt"), gnu + "\n");
}

// A file that is there but cannot be read keeps the message of a file that
// cannot be opened and adds why, so that nobody looks for a missing file; a
// missing one says what it always has. Run as an unprivileged user: the
// superuser reads every file.
TEST(Diagnostics, AFileThatCannotBeReadSaysWhy) {
    // Gives another user's id to run as, or a negative value when this process cannot switch
    // users.
    const int user = unprivileged();
    if (user < 0) GTEST_SKIP() << "needs the superuser, to run as another user";
    scratchdir dir;
    // Lets the other user enter the scratch folder, so only the permissions set below decide what
    // fails.
    fs::permissions(dir.path(), fs::perms(0755));
    // Three channels: channel1.wlk cannot be read and channel2.wlk is missing; the unreadable one
    // is the error reported.
    dir.tune("tune", "3 0 0 0\n", {"c1\n", "c1\n"});
    fs::permissions(dir.path() / "tune/channel1.wlk", fs::perms::none);
    dir.tune("index", "1 0\n", {"c1\n"});
    fs::permissions(dir.path() / "index/channels.txt", fs::perms::none);
    dir.tune("locked", "1 0\n", {"c1\n"});
    // 0700 keeps the other user out of locked, so even its channels.txt cannot be opened.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    struct unreadablecase {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // The plain form keeps the missing-file wording and adds the system's reason after a colon.
    const std::string denied = "ERROR- Failed to find file tune/channel1.wlk: Permission denied\n";
    // Render errors go to standard error and --check reports go to standard output; gnu says
    // cannot be opened instead of the plain wording.
    const std::vector<unreadablecase> cases = {
        {{"-o", "x.wav"}, "", denied},
        {{"-o", "x.wav", "--diagnostics=gnu"},
         "",
         "tune/channel1.wlk: error: cannot be opened: Permission denied\n"},
        {{"--check"}, denied + "tune: 1 error, 0 warnings\n", ""},
        {{"-d", "index", "-o", "x.wav"},
         "",
         "ERROR- Failed to find file index/channels.txt: Permission denied\n"},
        {{"-d", "index", "--check", "--diagnostics=gnu"},
         "index/channels.txt: error: cannot be opened: Permission denied\n",
         ""},
        {{"-d", "locked", "-o", "x.wav"},
         "",
         "ERROR- Failed to find file locked/channels.txt: Permission denied\n"},
    };
    for (const unreadablecase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        launch how;
        how.args = c.args;
        how.cwd = dir.path();
        how.asuser = user;
        const runresult r = start(how);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // JSON names the file alone, and the missing third file is as it was.
    launch how;
    how.args = {"--check", "--diagnostics=json"};
    how.cwd = dir.path();
    how.asuser = user;
    // JSON keeps the path alone in file and puts the reason into message.
    const auto fields = parseobject(linesof(start(how).out).at(0));
    EXPECT_EQ(std::get<std::string>(fields.at("file")), "tune/channel1.wlk");
    EXPECT_EQ(std::get<std::string>(fields.at("message")), "cannot be opened: Permission denied");
    // With channel1.wlk readable again, the missing channel2.wlk is reported with the plain
    // message and no reason.
    fs::permissions(dir.path() / "tune/channel1.wlk", fs::perms(0644));
    how.args = {"-o", "x.wav"};
    EXPECT_EQ(start(how).err, "ERROR- Failed to find file tune/channel2.wlk\n");
}
