// The command line: what each line prints, how it ends, and what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.h"

using namespace testing_support;

namespace {

const std::string usage =
    "Usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s samples ]\n"
    "type 'wavelark -h' for details.\n";

const std::string help =
    "Wavelark version 2.1\n"
    "Basic usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s samples ]\n"
    "\n"
    "-d specifies tune data in _tunedir_ should be used.  Default _tunedir_ is /tune\n"
    "-o specifies output file name should be _outfile_.  Default _outfile_ is output.wav\n"
    "-g specifies output levels should be multiplied by _gain_.  Default _gain_ is 1.0.\n"
    "   WARNING: No clipping detection/correction is done!  High _gain_ may sound ugly!\n"
    "-s specifies the number of _samples_ to generate at once.  Default _samples_ is\n"
    "   11025, output sample rate is 44100Hz.  Higher _samples_ values decrease runtime,\n"
    "   lower values eliminate 'dead' space at the end of the output file.\n"
    "-16 will force 16-bit file output.  See the readme for details/issues.\n"
    "-h will cause wavelark to print this help text and exit directly\n"
    "\n"
    "See the wavelark documentation for input file format details and other info.\n";

std::string badblock(const std::string& value) {
    return "bad value for -s: '" + value + "' (give 1 to 16777216 frames per block)\n";
}

// One square channel of 3003 frames: no block length used below divides it,
// so a data size that is a whole number of blocks shows the padded tail.
constexpr std::uint32_t tuneframes = 3003;

void writetune(const scratchdir& dir) { dir.tune("tune", "1 0\n", {"o4l1001a3"}); }

struct clicase {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly
    int status;
    std::string written;           // the file the run writes, empty for none
    std::uint32_t blockbytes = 0;  // the data size is a whole number of these
    std::uint16_t bits = 8;
};

// Cases are listed by name and command line, so that every run lists the
// same test names.
void PrintTo(const clicase& c, std::ostream* out) {
    *out << c.name << ":";
    for (const std::string& arg : c.args) *out << ' ' << arg;
}

class CommandLine : public ::testing::TestWithParam<clicase> {};

}  // namespace

TEST_P(CommandLine, PrintsEndsAndWritesAsTheLineAsks) {
    const clicase& c = GetParam();
    scratchdir dir;
    writetune(dir);
    const runresult run = runwavelark(c.args, dir.path());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);

    std::vector<std::string> expected = {"tune"};
    if (!c.written.empty()) expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratchdir::entries(dir.path()), expected);
    if (c.written.empty()) return;

    const wavfile wav = readwav(dir.path() / c.written);
    EXPECT_EQ(wav.bits, c.bits);
    EXPECT_EQ(wav.datasize, wav.data.size());
    EXPECT_GE(wav.datasize, tuneframes * 2 * (c.bits / 8));
    EXPECT_EQ(wav.datasize % c.blockbytes, 0u) << wav.datasize;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    ::testing::Values(
        // No arguments: the usage, then the defaults: "tune" into output.wav,
        // 8-bit, blocks of 11025 frames.
        clicase{"NoArguments", {}, usage, "", 0, "output.wav", 22050},
        clicase{"Help", {"-h"}, help, "", 0, ""},
        // Help stops the walk at once: earlier settings, bad values included,
        // never take effect and nothing is read or written.
        clicase{"HelpAfterOptions",
                {"-d", "nowhere", "-o", "x.wav", "-16", "-s", "0", "-g", "x", "-h"},
                help,
                "",
                0,
                ""},
        clicase{"HelpBeforeJunk", {"-h", "junk", "-d"}, help, "", 0, ""},
        clicase{"LoneValueOption", {"-d"}, "bad number of arguments after -d\n", "", 255, ""},
        clicase{
            "LoneGain", {"-o", "a.wav", "-g"}, "bad number of arguments after -g\n", "", 255, ""},
        clicase{"SixteenLast", {"-o", "a.wav", "-16"}, "", "", 0, "a.wav", 44100, 16},
        clicase{"WordAfterSixteen",
                {"-16", "word"},
                "bad number of arguments after word\n",
                "",
                255,
                ""},
        clicase{"WordBeforeSixteen", {"word", "-16"}, "invalid argument: word\n", "", 255, ""},
        clicase{"CaseMatters", {"-D", "tune", "-16"}, "invalid argument: -D\n", "", 255, ""},
        clicase{"JunkBeforeHelp", {"junk", "-h"}, "invalid argument: junk\n", "", 255, ""},
        // A value is taken verbatim, even one that looks like an option.
        clicase{"OptionAsValue",
                {"-d", "-o"},
                "",
                "ERROR- Failed to find file -o/channels.txt\n",
                1,
                ""},
        clicase{"LastOutputWins", {"-o", "a.wav", "-o", "b.wav"}, "", "", 0, "b.wav", 22050},
        clicase{"LastDirectoryWins",
                {"-d", "nowhere", "-d", "tune", "-o", "b.wav"},
                "",
                "",
                0,
                "b.wav",
                22050},
        clicase{"LastBlockWins", {"-s", "0", "-s", "100", "-o", "b.wav"}, "", "", 0, "b.wav", 200},
        clicase{"LastWidthAndBlock",
                {"-16", "-s", "5", "-16", "-s", "100", "-o", "b.wav"},
                "",
                "",
                0,
                "b.wav",
                400,
                16},
        clicase{"HundredFrameBlocks", {"-s", "100", "-o", "b.wav"}, "", "", 0, "b.wav", 200},
        clicase{"HundredFrameBlocks16",
                {"-s", "100", "-16", "-o", "b.wav"},
                "",
                "",
                0,
                "b.wav",
                400,
                16},
        clicase{"OneFrameBlocks", {"-s", "1", "-o", "b.wav"}, "", "", 0, "b.wav", 2},
        // Blanks and a sign before the digits, as atoi reads them; nothing
        // after them.
        clicase{"BlockWithBlanksAndSign", {"-s", " +100", "-o", "b.wav"}, "", "", 0, "b.wav", 200},
        clicase{"BlockWithLeadingZeros", {"-s", "00100", "-o", "b.wav"}, "", "", 0, "b.wav", 200},
        clicase{
            "BlockWithTrailingWord", {"-s", " +100frames"}, badblock(" +100frames"), "", 255, ""},
        clicase{"BlockWithTrailingBlank", {"-s", "100 "}, badblock("100 "), "", 255, ""},
        clicase{"FractionalBlock", {"-s", "1.5"}, badblock("1.5"), "", 255, ""},
        clicase{"BlockWithExponent", {"-s", "1e6"}, badblock("1e6"), "", 255, ""},
        clicase{"HexadecimalBlock", {"-s", "0x10"}, badblock("0x10"), "", 255, ""},
        clicase{"EmptyBlock", {"-s", ""}, badblock(""), "", 255, ""},
        clicase{"SignOnlyBlock", {"-s", "-"}, badblock("-"), "", 255, ""},
        clicase{"ZeroBlock", {"-s", "0"}, badblock("0"), "", 255, ""},
        clicase{"NegativeBlock", {"-s", "-5"}, badblock("-5"), "", 255, ""},
        clicase{"WordBlock", {"-s", "abc"}, badblock("abc"), "", 255, ""},
        clicase{"JustTooLargeBlock", {"-s", "16777217"}, badblock("16777217"), "", 255, ""},
        clicase{"HugeBlock",
                {"-s", "99999999999999999999"},
                badblock("99999999999999999999"),
                "",
                255,
                ""},
        // Long options: those without a value may stand last; those with
        // one take the next argument or the text after "=".
        clicase{"VersionStopsTheWalk",
                {"-d", "nowhere", "--version", "junk", "-d"},
                "wavelark " WAVELARK_FULL_VERSION "\nlibwavelark " WAVELARK_FULL_VERSION "\n",
                "",
                0,
                ""},
        clicase{"CheckLast", {"-d", "tune", "--check"}, "tune: 0 errors, 0 warnings\n", "", 0, ""},
        clicase{"DiagnosticsAfterEquals",
                {"-o", "b.wav", "--diagnostics=gnu"},
                "",
                "",
                0,
                "b.wav",
                22050},
        clicase{"DiagnosticsAsTheNextArgument",
                {"--diagnostics", "json", "-o", "b.wav"},
                "",
                "",
                0,
                "b.wav",
                22050},
        clicase{"DiagnosticsLast",
                {"-o", "b.wav", "--diagnostics"},
                "bad number of arguments after --diagnostics\n",
                "",
                255,
                ""},
        clicase{"UnknownDiagnostics",
                {"--diagnostics=xml", "-16"},
                "bad value for --diagnostics: 'xml' (give plain, gnu or json)\n",
                "",
                255,
                ""},
        clicase{"FlagWithAValue",
                {"--check=yes", "-16"},
                "invalid argument: --check=yes\n",
                "",
                255,
                ""},
        clicase{
            "UnknownLongOption", {"--bogus", "-16"}, "invalid argument: --bogus\n", "", 255, ""},
        clicase{"UnknownLongOptionLast",
                {"-16", "--bogus"},
                "bad number of arguments after --bogus\n",
                "",
                255,
                ""},
        clicase{
            "SoloThatIsNoList",
            {"--solo", "0;2", "-16"},
            "bad value for --solo: '0;2' (give channel numbers separated by commas, e.g. 0,2)\n",
            "",
            255,
            ""},
        clicase{
            "MuteWithAnEmptyEntry",
            {"--mute=1,,2"},
            "bad value for --mute: '1,,2' (give channel numbers separated by commas, e.g. 0,2)\n",
            "",
            255,
            ""},
        clicase{"CheckAndInfo",
                {"--check", "--info"},
                "--check cannot be given with --info: give one of them\n",
                "",
                255,
                ""},
        // With "-o -" standard output is the audio's: the message goes to
        // standard error.
        clicase{"StemsOnStandardOutput",
                {"-o", "-", "--stems"},
                "",
                "--stems cannot be given with -o -: the stems are files beside the output\n",
                255,
                ""},
        // --check and --info write no WAV: -o is not used, and what they
        // print, errors too, goes to standard output.
        clicase{"CheckWhateverTheOutput",
                {"-o", "-", "--check"},
                "tune: 0 errors, 0 warnings\n",
                "",
                0,
                ""},
        clicase{"InfoWithStems",
                {"-o", "-", "--info", "--stems"},
                "--stems cannot be given with --info: it writes no file\n",
                "",
                255,
                ""},
        // --check reads every channel: a choice of channels heard would be
        // silently ignored.
        clicase{"CheckWithSolo",
                {"--check", "--solo", "5"},
                "--solo cannot be given with --check: it checks every channel\n",
                "",
                255,
                ""},
        clicase{"CheckWithMute",
                {"--mute=0", "--check"},
                "--mute cannot be given with --check: it checks every channel\n",
                "",
                255,
                ""},
        // The language server serves whatever an editor opens.
        clicase{"LanguageServerWithATuneFolder",
                {"--lsp", "-d", "mytune"},
                "--lsp cannot be given with other options: it serves the tunes an editor opens\n",
                "",
                255,
                ""}),
    [](const ::testing::TestParamInfo<clicase>& info) { return info.param.name; });

// --help lists every option, the classic ones and the long ones, a line
// each; -h keeps its classic text.
TEST(CommandLine, LongHelpListsEveryOption) {
    scratchdir dir;
    const runresult r = runwavelark({"-16", "--help", "junk"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: wavelark [options]\n", 0), 0u) << r.out;
    for (const char* option :
         {"  -d TUNEDIR", "  -o OUTFILE", "  -16", "  -g GAIN", "  -s FRAMES", "  --solo LIST",
          "  --mute LIST", "  --stems", "  --info", "  --check", "  --diagnostics=FORM", "  --lsp",
          "  -h", "  --help", "  --version"})
        EXPECT_NE(r.out.find(std::string("\n") + option + " "), std::string::npos) << option;
    EXPECT_EQ(runwavelark({"-h"}, dir.path()).out, help);
}

TEST(CommandLine, GainScalesTheMixedLevels) {
    scratchdir dir;
    writetune(dir);
    ASSERT_EQ(runwavelark({"-o", "one.wav"}, dir.path()).status, 0);
    ASSERT_EQ(runwavelark({"-g", "0.5", "-o", "half.wav"}, dir.path()).status, 0);
    const wavfile one = readwav(dir.path() / "one.wav");
    const wavfile half = readwav(dir.path() / "half.wav");
    ASSERT_EQ(one.data.size(), half.data.size());
    const std::uint8_t peak = *std::max_element(one.data.begin(), one.data.end());
    EXPECT_GT(peak, 0);
    EXPECT_EQ(*std::max_element(half.data.begin(), half.data.end()), peak / 2);
}

// 16-bit data is little-endian whatever the host, four bytes to a frame, and
// the block tail counts in the data size.
TEST(CommandLine, SixteenBitDataIsLowByteFirstFourBytesPerFrame) {
    scratchdir dir;
    writetune(dir);
    ASSERT_EQ(runwavelark({"-16", "-s", "1000", "-o", "out.wav"}, dir.path()).status, 0);
    const wavfile wav = readwav(dir.path() / "out.wav");
    EXPECT_EQ(wav.datasize, 4u * 4000u);
    const std::vector<std::int16_t> values = wav.samples16();
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // A square at full volume swings around the centre of the 16-bit range;
    // read with the wrong byte order its values would not be symmetric.
    EXPECT_LT(*low, 0);
    EXPECT_GT(*high, 0);
    EXPECT_NEAR(*high, -*low, 256);
}

// However a gain is spelt, with an exponent, blanks or a sign, the same
// number gives the same bytes.
TEST(CommandLine, GainSpeltInAnyDecimalFormGivesTheSameBytes) {
    scratchdir dir;
    writetune(dir);
    ASSERT_EQ(runwavelark({"-16", "-g", "0.25", "-o", "plain.wav"}, dir.path()).status, 0);
    const std::vector<std::uint8_t> plain = readbytes(dir.path() / "plain.wav");
    for (const char* spelling : {"25e-2", "2.5E-1", " +0.25", ".25", "0.025e+1"}) {
        SCOPED_TRACE(spelling);
        const runresult r = runwavelark({"-16", "-g", spelling, "-o", "same.wav"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(readbytes(dir.path() / "same.wav"), plain);
    }
}

// A gain nearer to 0 than any float, or than the first few, is 0 or almost:
// the tune renders, and renders silence, exactly as with "-g 0".
TEST(CommandLine, GainTooSmallForAFloatRendersSilenceLikeZero) {
    scratchdir dir;
    writetune(dir);
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        std::vector<std::string> args = {"-g", "0", "-o", "zero.wav"};
        if (sixteen) args.push_back("-16");
        ASSERT_EQ(runwavelark(args, dir.path()).status, 0);
        const wavfile zero = readwav(dir.path() / "zero.wav");
        ASSERT_GT(zero.data.size(), 0u);
        EXPECT_TRUE(std::all_of(zero.data.begin(), zero.data.end(), [](auto b) { return b == 0; }));
        for (const char* tiny : {"1e-50", "-1e-50", "1e-40"}) {
            SCOPED_TRACE(tiny);
            args[1] = tiny;
            args[3] = "tiny.wav";
            const runresult r = runwavelark(args, dir.path());
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(readbytes(dir.path() / "tiny.wav"), readbytes(dir.path() / "zero.wav"));
        }
    }
}

// The help text that cannot be written is a failure: a full device, a
// standard output closed when the run starts, a reader that has gone away.
// The run says so on standard error and writes no file.
TEST(CommandLine, HelpThatCannotBeWrittenEndsWithStatusOne) {
    struct helpcase {
        const char* name;
        std::string reason;
        std::function<void(launch&)> prepare;
    };
    const helpcase cases[] = {
        {"full device", "No space left on device", [](launch& l) { l.stdoutfile = "/dev/full"; }},
        {"closed", "Bad file descriptor", [](launch& l) { l.closed = {1}; }},
        {"reader gone", "Broken pipe", [](launch& l) { l.deafstdout = true; }},
    };
    for (const helpcase& c : cases) {
        SCOPED_TRACE(c.name);
        scratchdir dir;
        launch how;
        how.args = {"-h"};
        how.cwd = dir.path();
        c.prepare(how);
        const runresult r = start(how);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "wavelark: cannot write the help text to standard output: " + c.reason + "\n");
        EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{});
    }
}

// A reader of standard output that goes away, as in "wavelark | true", does
// not end the run: the usage lines are lost, and the tune renders with every
// default all the same.
TEST(CommandLine, UsageIntoAPipeWithoutAReaderStillRenders) {
    scratchdir dir;
    writetune(dir);
    launch how;
    how.cwd = dir.path();
    how.deafstdout = true;
    const runresult r = start(how);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scratchdir::entries(dir.path()), (std::vector<std::string>{"output.wav", "tune"}));
    const wavfile wav = readwav(dir.path() / "output.wav");
    EXPECT_EQ(wav.datasize, wav.data.size());
    EXPECT_GE(wav.datasize, tuneframes * 2);
}
