// wavelark --check and the three forms of diagnostics: every channel's first
// error, the warnings about what is legal but almost always a mistake, and
// the plain, gnu and JSON lines.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "driver/check.h"
#include "driver/diagnostics.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesof(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

struct report {
    int status;
    std::vector<std::string> lines;
};

report check(const fs::path& tune, diagnosticformat format) {
    std::ostringstream out;
    const int status = checktune(tune.string(), format, out);
    return {status, linesof(out.str())};
}

// A flat JSON object of strings and whole numbers, as the JSON form prints
// one per line; anything else fails the test.
using jsonvalue = std::variant<std::string, long long>;
std::map<std::string, jsonvalue> parseobject(const std::string& text) {
    std::map<std::string, jsonvalue> fields;
    std::size_t at = 0;
    auto fail = [&](const char* what) {
        ADD_FAILURE() << what << " at " << at << " in " << text;
        at = text.size();
    };
    auto skip = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
    };
    auto expect = [&](char c) {
        skip();
        if (at >= text.size() || text[at] != c) return fail("expected a character"), false;
        ++at;
        return true;
    };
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
                    c = static_cast<char>(std::stoi(text.substr(at, 4), nullptr, 16));
                    at += 4;
                } else
                    c = e;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                fail("a raw control character");
            }
            s += c;
        }
        expect('"');
        return s;
    };
    if (!expect('{')) return fields;
    while (at < text.size()) {
        const std::string key = string();
        if (!expect(':')) break;
        skip();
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
        if (text[at] == '}') return fields;
        if (!expect(',')) break;
    }
    fail("no closing brace");
    return fields;
}

// A tune with an error in three of its four channels, whose folder shows the
// warnings that do not need a render: a wave type with no generator, a wave
// type the count leaves unread, a channel file beyond the count.
fs::path brokentune(const scratchdir& dir) {
    const fs::path tune =
        dir.tune("broken", "4 0 7 1\n3 9\n",
                 {"l100 c1 d1\r\ne1\n", "o4 c1\n\tc1\n", "c1 w(5 4\n", "c1 c1\n"});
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
                  "ERROR: invalid syntax: carriage return (a Windows line end?) at character 10 "
                  "of line 0 of channel 0",
                  "ERROR: invalid syntax: tab (indent with blanks) at character 0 of line 1 of "
                  "channel 1",
                  "ERROR: must close w ()s: blank at character 6 of line 0 of channel 2",
                  "WARNING- " + t +
                      "/channels.txt: wave type 7 has no generator: channel 1 plays a square wave "
                      "(0) (at character 4 of line 0)",
                  "WARNING- " + t +
                      "/channels.txt: 4 channels take 4 wave types: this number and all after "
                      "it are never read (at character 2 of line 1)",
                  "WARNING- " + t + "/channel5.wlk: never played: channels.txt gives 4 channels",
                  t + ": 3 errors, 3 warnings",
              }));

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
                  t + "/channels.txt:2:3: warning: 4 channels take 4 wave types: this number and "
                      "all after it are never read",
                  t + "/channel5.wlk: warning: never played: channels.txt gives 4 channels",
              }));

    const report json = check(tune, diagnosticformat::json);
    EXPECT_EQ(json.status, 1);
    ASSERT_EQ(json.lines.size(), 6u);
    const auto first = parseobject(json.lines[0]);
    EXPECT_EQ(std::get<std::string>(first.at("file")), t + "/channel0.wlk");
    EXPECT_EQ(std::get<long long>(first.at("line")), 1);
    EXPECT_EQ(std::get<long long>(first.at("column")), 11);
    EXPECT_EQ(std::get<std::string>(first.at("severity")), "error");
    EXPECT_EQ(std::get<std::string>(first.at("message")), "invalid syntax");
    EXPECT_EQ(std::get<std::string>(first.at("found")), "\r");
    EXPECT_EQ(std::get<long long>(first.at("channel")), 0);
    EXPECT_EQ(std::get<std::string>(first.at("plain")),
              "ERROR: invalid syntax at character 10 of line 0 of channel 0");
    const auto extra = parseobject(json.lines[5]);
    EXPECT_EQ(std::get<std::string>(extra.at("file")), t + "/channel5.wlk");
    EXPECT_EQ(std::get<std::string>(extra.at("severity")), "warning");
    EXPECT_EQ(extra.count("line"), 0u);
    EXPECT_EQ(extra.count("found"), 0u);
    EXPECT_EQ(extra.count("channel"), 0u);
    for (const std::string& line : json.lines) parseobject(line);
}

// A tune without errors: its channels' lengths and last notes are checked.
TEST(Check, WarnsOfUnevenLengthsAndNotesThatRingOn) {
    scratchdir dir;
    const fs::path tune =
        dir.tune("tune", "3 0 1 2\n", {"l100 c1 d1 r1\n", "l100 c1\n", "; none\n"});
    const std::string t = tune.string();
    const report gnu = check(tune, diagnosticformat::gnu);
    EXPECT_EQ(gnu.status, 0);
    EXPECT_EQ(gnu.lines,
              (std::vector<std::string>{
                  t + "/channel1.wlk: warning: its notes end at frame 100 (0:00.002), the longest "
                      "channel's at frame 300 (0:00.006)",
                  t + "/channel1.wlk: warning: its last note goes on sounding from frame 100 to "
                      "the end of the tune at frame 301; end the channel with a rest",
              }));
    const report plain = check(tune, diagnosticformat::plain);
    EXPECT_EQ(plain.lines.back(), t + ": 0 errors, 2 warnings");

    const fs::path clean = dir.tune("clean", "2 0 1", {"l100 c1 r1\n", "l100 r1 c1\n"});
    const report ok = check(clean, diagnosticformat::plain);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.lines, std::vector<std::string>{clean.string() + ": 0 errors, 0 warnings"});
    EXPECT_TRUE(check(clean, diagnosticformat::gnu).lines.empty());
}

// Errors of the folder itself: the channels cannot be checked.
TEST(Check, ReportsFolderErrorsWithoutAPosition) {
    scratchdir dir;
    const fs::path missing = dir.tune("missing", "6 0 0 0 0", {"c1", "c1"});
    const std::string t = missing.string();
    const report gnu = check(missing, diagnosticformat::gnu);
    EXPECT_EQ(gnu.status, 1);
    EXPECT_EQ(gnu.lines, (std::vector<std::string>{
                             t + "/channel2.wlk: error: missing file",
                             t + "/channels.txt: warning: Too many channels- 6 requested, "
                                 "4supported.",
                         }));
    const report plain = check(missing, diagnosticformat::plain);
    EXPECT_EQ(plain.lines[0], "ERROR- Failed to find file " + t + "/channel2.wlk");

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
    struct showcase {
        std::string text;   // channel 0's notation
        std::string gnu;    // the gnu line after the path
        const char* found;  // the JSON "found", or null when absent
    };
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
        const fs::path tune = dir.tune("tune", "1 0", {c.text});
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
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"c1 x"});
    dir.tune("gap", "2 0 0\n", {"c1"});
    dir.tune("many", "6 0 0 0 0 0 0\n", {"l100 c1", "l100 c1", "l100 c1", "l100 c1"});
    auto run = [&](const std::vector<std::string>& args) { return runwavelark(args, dir.path()); };

    const runresult plain = run({"-o", "out.wav"});
    EXPECT_EQ(plain.out, "ERROR: invalid syntax at character 3 of line 0 of channel 0\n");
    EXPECT_EQ(plain.status, 1);
    const runresult gnu = run({"-o", "out.wav", "--diagnostics=gnu"});
    EXPECT_EQ(gnu.out, "tune/channel0.wlk:1:4: error: invalid syntax: 'x'\n");
    EXPECT_EQ(gnu.err, "");
    EXPECT_EQ(gnu.status, 1);
    const runresult json = run({"-o", "out.wav", "--diagnostics", "json"});
    const auto fields = parseobject(linesof(json.out).at(0));
    EXPECT_EQ(std::get<std::string>(fields.at("file")), "tune/channel0.wlk");
    EXPECT_EQ(std::get<long long>(fields.at("column")), 4);
    EXPECT_EQ(std::get<std::string>(fields.at("found")), "x");
    EXPECT_EQ(std::get<std::string>(fields.at("plain")),
              "ERROR: invalid syntax at character 3 of line 0 of channel 0");
    EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));

    const runresult folder = run({"-d", "gap", "-o", "out.wav", "--diagnostics=gnu"});
    EXPECT_EQ(folder.err, "gap/channel1.wlk: error: missing file\n");
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.status, 1);

    const runresult warned = run({"-d", "many", "-o", "out.wav", "--diagnostics=gnu"});
    EXPECT_EQ(warned.err,
              "many/channels.txt: warning: Too many channels- 6 requested, 4supported.\n");
    EXPECT_EQ(warned.status, 0);
}

// --check through the program: the report on standard output, status 0 for
// a tune without errors and 1 otherwise, the folder "tune" by default.
TEST(Check, ThroughTheProgramEndsWithTheTunesStatus) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"c1 x"});
    dir.tune("fine", "1 0\n", {"l100 c1 r1\n"});
    const runresult bad = runwavelark({"--check"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(
        bad.out,
        "ERROR: invalid syntax at character 3 of line 0 of channel 0\ntune: 1 error, 0 warnings\n");
    EXPECT_EQ(bad.err, "");
    const runresult good = runwavelark({"--check", "-d", "fine", "--diagnostics=gnu"}, dir.path());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    EXPECT_EQ(scratchdir::entries(dir.path()), (std::vector<std::string>{"fine", "tune"}));
}
