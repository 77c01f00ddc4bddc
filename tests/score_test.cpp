// Scores: the compiled notation renders what the written-out folder renders,
// time never drifts, every error is told at the score's own place in all
// three forms, and the program takes a score wherever it takes a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Example scores and folders are read in place from the source tree, so these tests follow
// whatever the examples currently hold.
const fs::path examples = fs::path(WAVELARK_SOURCE_DIR) / "examples";

// When the caller passes no error record, a local one takes the message. Callers that only test
// whether a handle came back can then omit it. The flags pass straight through, for example
// WAVELARK_LOOP.
tunehandle openscore(const std::string& text, wavelark_error* error = nullptr, unsigned flags = 0) {
    wavelark_error ignored{};
    return tunehandle(wavelark_open_score_memory(text.data(), text.size(), flags,
                                                 error != nullptr ? error : &ignored));
}

// Renders 16-bit, as the second argument of renderall is the width flag. A score that fails to
// open is recorded as a test failure and gives an empty rendering, so later comparisons see no
// data instead of reading through a null handle.
rendering renderscore(const std::string& text) {
    wavelark_error error{};
    const tunehandle tune = openscore(text, &error);
    EXPECT_TRUE(tune) << error.message;
    if (!tune) return {};
    return renderall(tune.get(), true);
}

// The index text goes into the channels field and each channel's notation into texts. The tune is
// then opened from memory, so a written-out folder is rendered without touching the disk.
rendering rendertexts(const std::string& index, const std::vector<std::string>& channels) {
    tunetexts t;
    t.channels = index;
    for (const std::string& c : channels) t.texts.emplace_back(c);
    wavelark_error error{};
    const tunehandle tune(openmemory(t, 0, &error));
    EXPECT_TRUE(tune) << error.message;
    if (!tune) return {};
    return renderall(tune.get(), true);
}

// The sentinel strings make a score that fails to open, or a channel with no text, show up in a
// comparison. An empty string could otherwise match something.
std::string compiledtext(const std::string& score, int channel) {
    const tunehandle tune = openscore(score);
    if (!tune) return "(no tune)";
    std::size_t length = 0;
    const char* text = wavelark_text(tune.get(), channel, &length);
    return text == nullptr ? "(none)" : std::string(text, length);
}

// The size floor keeps the comparison from passing vacuously: two empty renders would also be
// byte-equal.
TEST(ScoreExamples, CanonScoreRendersTheCanonFolderByteForByte) {
    wavelark_error error{};
    const tunehandle score(wavelark_open_score((examples / "canon.wlks").c_str(), 0, &error));
    ASSERT_TRUE(score) << error.message;
    const rendering fromscore = renderall(score.get(), true);
    const rendering fromfolder = renderfolder(examples / "canon", true);
    ASSERT_FALSE(fromscore.error);
    EXPECT_GT(fromfolder.data.size(), 1000000u);
    EXPECT_TRUE(samebytes(fromscore.data, fromfolder.data));
}

// For each example, --check must report no errors or warnings, and --expand writes a folder.
// Rendering the score and that folder with -16 must then give identical WAV files. Runs happen in
// the scratch folder, so a.wav and b.wav land there.
TEST(ScoreExamples, ExamplesCheckCleanAndExpandToFoldersThatRenderTheSame) {
    scratchdir dir;
    for (const char* name : {"canon", "shuffle"}) {
        const fs::path score = examples / (std::string(name) + ".wlks");
        const runresult check = runwavelark({"-d", score.string(), "--check"}, dir.path());
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("0 errors, 0 warnings"), std::string::npos) << check.out;
        const fs::path out = dir.path() / name;
        const runresult expand =
            runwavelark({"-d", score.string(), "--expand", out.string()}, dir.path());
        ASSERT_EQ(expand.status, 0) << expand.out << expand.err;
        const runresult a = runwavelark({"-d", score.string(), "-o", "a.wav", "-16"}, dir.path());
        const runresult b = runwavelark({"-d", out.string(), "-o", "b.wav", "-16"}, dir.path());
        ASSERT_EQ(a.status, 0) << a.out << a.err;
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        EXPECT_TRUE(samebytes(readbytes(dir.path() / "a.wav"), readbytes(dir.path() / "b.wav")))
            << name;
    }
}

// Repeats, phrases, ties, octave steps, tempo changes and frame units
// against the same music written out in the notation.
TEST(ScoreCompiling, RendersAsTheWrittenOutNotation) {
    // The index text holds the channel count on its first line, then the wave types. The cases
    // pair square with 0, tri with 1 and noise with 2.
    struct writtenout {
        const char* what;
        std::string score;
        std::string index;
        std::vector<std::string> channels;
    };
    // At tempo 100 a quarter lasts 60/100 s, or 26460 frames, so l/16 compiles to l6615. At t200 a
    // sixteenth is 3307.5 frames, so e4 is written out as units of 3307 and 3308 in turn, summing
    // to exactly 13230. With no #tempo, l/4 gives 22050 frames, a quarter at 120 BPM.
    const std::vector<writtenout> cases = {
        {"a repeat, twice by default",
         "#tempo 100\n#channel 0 square\nl/16 v90 [c4 d4]\ne8\n",
         "1\n0\n",
         {"l6615 v90 c4 d4 c4 d4\ne8\n"}},
        {"nested repeats",
         "#tempo 100\n#channel 0 tri\nl/16 [c2 [d1 e1]3 r2]2 f4\n",
         "1\n1\n",
         {"l6615 c2 d1 e1 d1 e1 d1 e1 r2 c2 d1 e1 d1 e1 d1 e1 r2 f4\n"}},
        {"phrases inside phrases, defined after their use",
         "#tempo 100\n#channel 0 square\nl/16 $a $b\n#phrase a\no4 c4 $b\n#phrase b\nd2 e2\n",
         "1\n0\n",
         {"l6615 o4 c4 d2 e2 d2 e2\n"}},
        {"ties across bar lines, in the unit at the tie",
         "#tempo 100\n#channel 0 square\nl/16 c12 d4 | ^8 l/8 e2 ^2 | r8\n",
         "1\n0\n",
         {"l6615 c12 d12 e8 r16\n"}},
        {"octave steps",
         "#tempo 100\n#channel 0 square\nl/16 o3 c4 > c4 > c4 << c4\n",
         "1\n0\n",
         {"l6615 o3 c4 o4 c4 o5 c4 o3 c4\n"}},
        {"a tempo change mid part",
         "#tempo 100\n#channel 0 square\nl/16 c4 t50 d4 t200 e4\n",
         "1\n0\n",
         {"l6615 c4 l13230 d4 l3307 e1 l3308 e1 l3307 e1 l3308 e1\n"}},
        {"frame units pass through, and a part of its own per channel",
         "#channel 0 noise\nl100 c1 [d2]2\n#channel 1 square\nl/4 c1 l300 d1\n",
         "2\n2 0\n",
         {"l100 c1 d2 d2\n", "l22050 c1 l300 d1\n"}},
    };
    // The error's message is streamed only when the assertion fails, which is exactly when error
    // is set, so the dereference is reached only then. The size check stops two empty renders from
    // counting as a match.
    for (const writtenout& c : cases) {
        const rendering score = renderscore(c.score);
        const rendering folder = rendertexts(c.index, c.channels);
        ASSERT_FALSE(score.error) << c.what << ": " << score.error->message;
        EXPECT_GT(score.data.size(), 0u) << c.what;
        EXPECT_TRUE(samebytes(score.data, folder.data)) << c.what;
    }
}

// The frame each event starts at, from the compiled text of a part whose
// events are all "<letter>1" after their unit.
std::vector<std::int64_t> eventstarts(const std::string& compiled) {
    // The unit is 44100 frames until the first l. An l with no digits sets it to 0.
    std::vector<std::int64_t> starts;
    std::int64_t unit = 44100;
    std::int64_t at = 0;
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        const char c = compiled[i];
        // The digits are consumed here, and i is left on the last digit so that the loop's
        // increment resumes after the number.
        if (c == 'l') {
            std::size_t j = i + 1;
            unit = 0;
            while (j < compiled.size() && std::isdigit(static_cast<unsigned char>(compiled[j])))
                unit = unit * 10 + (compiled[j++] - '0');
            i = j - 1;
        } else if (c == 'c' || c == 'r') {
            // Each event must be followed by "1", so that it lasts exactly one unit and at can
            // advance by the unit alone.
            EXPECT_EQ(compiled.substr(i + 1, 1), "1");
            starts.push_back(at);
            at += unit;
        }
    }
    // The end of the last event is kept as well, so N events give N+1 entries.
    starts.push_back(at);
    return starts;
}

// Halves up: the nearest frame to numerator / denominator.
std::int64_t nearestframe(std::int64_t numerator, std::int64_t denominator) {
    // This equals floor(n/d + 1/2) for non-negative values. Examples: 7/2 gives (14+2)/4 = 4, and
    // 5/3 gives (10+3)/6 = 2. Integer division truncates toward zero, so negative arguments would
    // not round this way.
    return (2 * numerator + denominator) / (2 * denominator);
}

// Each start is checked against the rounded exact time of k sixteenths, not a sum of rounded
// lengths. Any per-note rounding that accumulates therefore shows up as a mismatch. At 120 BPM a
// sixteenth is 5512.5 frames, so starts alternate between the two roundings.
TEST(ScoreTime, NoteStartsNeverDriftAtAnyTempo) {
    // tempo in thousandths; a sixteenth lasts 2646000000 / tempo frames.
    for (const std::int64_t tempo : {120000, 97500, 133333, 61000, 100000}) {
        // This is the frame length of a whole note at 1 BPM, times 1000 to match the thousandths.
        const std::int64_t whole = std::int64_t{4} * 60 * 44100 * 1000;
        // Adding 1000 before dropping the first digit zero-pads the fraction. 97500 becomes
        // "97.500", 61000 becomes "61.000" and 133333 becomes "133.333".
        const std::string bpm =
            std::to_string(tempo / 1000) + "." + std::to_string(tempo % 1000 + 1000).substr(1);
        // [[c1]100]300 gives 30000 notes, and r1 makes 30001 events, so there are 30002 starts
        // counting the end.
        const std::string score = "#tempo " + bpm + "\n#channel 0 square\nl/16 [[c1]100]300 r1\n";
        const std::vector<std::int64_t> starts = eventstarts(compiledtext(score, 0));
        ASSERT_EQ(starts.size(), 30002u) << bpm;
        for (std::size_t k = 0; k < starts.size(); ++k)
            ASSERT_EQ(starts[k], nearestframe(static_cast<std::int64_t>(k) * whole, 16 * tempo))
                << "event " << k << " at " << bpm << " BPM";
    }
}

// Each tempo change rounds its own start from the exact time once. Later notes are counted exactly
// from that rounded frame, so rounding errors do not stack across segments.
TEST(ScoreTime, ATempoChangeRoundsOnceAndCountsExactlyFromThere) {
    const std::string score =
        "#tempo 120\n#channel 0 square\nl/16 [c1]1001 t97.5 [c1]2000 t133.333 [c1]3000 r1\n";
    const std::vector<std::int64_t> starts = eventstarts(compiledtext(score, 0));
    ASSERT_EQ(starts.size(), 6003u);
    const std::int64_t whole = std::int64_t{4} * 60 * 44100 * 1000;
    // At 120 BPM, 1001 sixteenths is exactly 5517862.5 frames. That falls on a half frame and
    // rounds up to 5517863.
    const std::int64_t second = nearestframe(1001 * whole, 16 * 120000);
    const std::int64_t third = second + nearestframe(2000 * whole, 16 * 97500);
    // Indices 0 to 1001 cover the first segment. Index 1001 is also where the 97.5 BPM segment
    // starts.
    for (std::int64_t k = 0; k <= 1001; ++k)
        ASSERT_EQ(starts[k], nearestframe(k * whole, 16 * 120000));
    // This segment's indices run from 1001 to 3001. Its last start, "third", opens the 133.333
    // segment.
    for (std::int64_t k = 0; k <= 2000; ++k)
        ASSERT_EQ(starts[1001 + k], second + nearestframe(k * whole, 16 * 97500));
    // Indices 3001 to 6001 are checked here. Index 6001 is the start of r1; the final end at 6002
    // is not checked.
    for (std::int64_t k = 0; k <= 3000; ++k)
        ASSERT_EQ(starts[3001 + k], third + nearestframe(k * whole, 16 * 133333));
}

// Each error of a score, where it stands (line and character from 0).
struct scoreerror {
    const char* score;
    // This is compared as a prefix of the reported message, after "ERROR: ".
    const char* message;  // the start of what is wrong
    int line;
    int character;
};

const std::vector<scoreerror> partmistakes = {
    {"#channel 0 square\nl/16 c4 [d4 e4\n", "unclosed [", 1, 8},
    {"#channel 0 square\nl/16 c4 d4] e4\n", "] without [", 1, 10},
    {"#channel 0 square\nl/16 c4 $nowhere\n", "unknown phrase nowhere", 1, 8},
    {"#channel 0 square\nl/16 $a\n#phrase a\nc4 $b\n#phrase b\nd4 $a\n", "phrase a plays itself", 5,
     3},
    {"#channel 0 square\nl/16 c4 d4 e4 f4 | g4 a4 b4 |\n",
     "the bar that ends here lasts 3 beats; a bar of 4/4 lasts 4", 1, 28},
    {"#channel 0 square\nl/16 c4 d4 e4 f4 g4 |\n", "the bar that ends here lasts 5 beats", 1, 20},
    {"#channel 0 square\nl/16 c4 l/1000000 d1\n", "this note lasts 0 frames", 1, 18},
    {"#channel 0 square\nl/16 c4 :\n",
     ": (leaving a repeat on its last pass) is not part of scores yet", 1, 8},
    {"#channel 0 square\nl/16 c4. d4\n",
     ". after a length (dotted notes) is not part of scores yet", 1, 7},
    {"#channel 0 square\nl/16 {c4 d4}\n", "{ and } (tuplets) is not part of scores yet", 1, 5},
    {"#channel 0 square\nl/16 k2 c4\n", "k (transposition) is not part of scores yet", 1, 5},
    {"#channel 0 square\nl/16 v+10 c4\n", "v+ and v- (relative volume) is not part of scores yet",
     1, 6},
    {"#channel 0 square\nl/16 v10 ^4 c4\n", "^ ties the note or rest before it", 1, 9},
    {"#channel 0 square\nl/16 c4 t0 d4\n", "t takes a tempo", 1, 9},
    {"#channel 0 square\nl/0 c4\n", "l/ takes a note value", 1, 2},
    {"#channel 0 square\nl/16 [c4]0\n", "a repeat plays its text once or more", 1, 8},
    // Errors of the notation itself, where the notation reports them.
    {"#channel 0 square\nl/16 c4 x d4\n", "invalid syntax", 1, 8},
    {"#channel 0 square\nl/16 c4 n5| d4\n", "use '/' to separate volume envelope", 1, 10},
    {"#channel 0 square\nl/16 o9 c4\n", "pitch out of range", 1, 9},
};

// These errors are in the directives themselves, so opening fails. Four decimals in #tempo are
// refused, while three (133.333 elsewhere) are taken. An empty score and a score of only a comment
// are both placed at 0,0.
const std::vector<scoreerror> settingmistakes = {
    {"#tempo fast\n#channel 0 square\nc4\n", "#tempo takes beats a minute", 0, 7},
    {"#tempo 120.1234\n#channel 0 square\nc4\n", "#tempo takes beats a minute", 0, 7},
    {"#meter 4\n#channel 0 square\nc4\n", "#meter takes beats and a note value", 0, 7},
    {"#channel 1 square\nc4\n", "part for channel 1 comes before channel 0", 0, 0},
    {"#channel 0 square\nc4\n#channel 0 tri\nd4\n", "part for channel 0 comes twice", 2, 0},
    {"#channel 0 organ\nc4\n", "#channel 0 needs a wave", 0, 11},
    {"#channel 4 square\nc4\n", "#channel takes a channel from 0 to 3", 0, 9},
    {"#channel 0 square\nc4\n#tempo 90\n", "#tempo stands before the first part", 2, 0},
    {"c4\n#channel 0 square\nc4\n", "text before the first #channel or #phrase", 0, 0},
    {"#chanel 0 square\nc4\n", "unknown directive #chanel", 0, 0},
    {"#channel 0 square\nc4\n#phrase a\nd4\n#phrase a\ne4\n", "phrase a is defined twice", 4, 8},
    {"", "the score is empty", 0, 0},
    {"; nothing but a comment\n", "the score has no part", 0, 0},
};

// The error must come on stream 1 with the notation status, for channel 0, at the score's own line
// and character. The check and the frame count must then give the identical message, so all three
// paths agree on where the error stands.
TEST(ScoreErrors, EachErrorInAPartStandsAtItsPlaceWhenPlayingReachesIt) {
    for (const scoreerror& e : partmistakes) {
        wavelark_error error{};
        const tunehandle tune = openscore(e.score, &error);
        ASSERT_TRUE(tune) << e.score << error.message;
        const rendering r = renderall(tune.get(), false);
        ASSERT_TRUE(r.error) << e.score;
        EXPECT_EQ(r.error->status, WAVELARK_ERROR_NOTATION);
        EXPECT_EQ(r.error->stream, 1);
        EXPECT_EQ(r.error->channel, 0);
        // rfind with a start position of 0 can only match at the beginning, which makes this a
        // starts-with test.
        EXPECT_EQ(std::string(r.error->message).rfind(std::string("ERROR: ") + e.message, 0), 0u)
            << r.error->message;
        EXPECT_EQ(r.error->line, e.line) << e.score << r.error->message;
        EXPECT_EQ(r.error->character, e.character) << e.score << r.error->message;
        // The check and the length find the same error.
        wavelark_error checked{};
        EXPECT_EQ(wavelark_check(tune.get(), &checked), 1);
        EXPECT_STREQ(checked.message, r.error->message);
        wavelark_error measured{};
        EXPECT_EQ(wavelark_frames(tune.get(), nullptr, &measured), -1);
        EXPECT_STREQ(measured.message, r.error->message);
    }
}

TEST(ScoreErrors, AnErrorOfTheSettingsFailsTheOpening) {
    for (const scoreerror& e : settingmistakes) {
        wavelark_error error{};
        const tunehandle tune = openscore(e.score, &error);
        ASSERT_FALSE(tune) << e.score;
        EXPECT_EQ(std::string(error.message).rfind(std::string("ERROR: ") + e.message, 0), 0u)
            << error.message;
        EXPECT_EQ(error.line, e.line) << e.score << error.message;
        EXPECT_EQ(error.character, e.character) << e.score << error.message;
        // A score opened from memory is named score.wlks in messages.
        EXPECT_NE(std::string(error.message).find(" of score.wlks"), std::string::npos);
    }
}

TEST(ScoreErrors, PlainGnuAndJsonFormsGiveTheScoresPlace) {
    scratchdir dir;
    std::vector<scoreerror> all = partmistakes;
    all.insert(all.end(), settingmistakes.begin(), settingmistakes.end());
    for (const scoreerror& e : all) {
        dir.write("song.wlks", e.score);
        const runresult plain = runwavelark({"-d", "song.wlks", "-o", "out.wav"}, dir.path());
        EXPECT_EQ(plain.status, 1) << e.score;
        const std::string where = " at character " + std::to_string(e.character) + " of line " +
                                  std::to_string(e.line) + " of song.wlks";
        EXPECT_EQ(plain.out.rfind(std::string("ERROR: ") + e.message, 0), 0u) << plain.out;
        EXPECT_NE(plain.out.find(where), std::string::npos) << plain.out;
        EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));

        // The gnu form puts the place first as file:line:column and then the message.
        const std::string place = "song.wlks:" + std::to_string(e.line + 1) + ":" +
                                  std::to_string(e.character + 1) + ": error: " + e.message;
        const runresult gnu =
            runwavelark({"-d", "song.wlks", "--check", "--diagnostics=gnu"}, dir.path());
        EXPECT_EQ(gnu.status, 1);
        EXPECT_EQ(gnu.out.rfind(place, 0), 0u) << gnu.out;

        const runresult json =
            runwavelark({"-d", "song.wlks", "--check", "--diagnostics=json"}, dir.path());
        // Only the beginning of the record is compared, up to the start of the message text.
        const std::string fields =
            "{\"file\": \"song.wlks\", \"line\": " + std::to_string(e.line + 1) +
            ", \"column\": " + std::to_string(e.character + 1) +
            ", \"severity\": \"error\", \"message\": \"" + e.message;
        EXPECT_EQ(json.out.rfind(fields, 0), 0u) << json.out;
    }
}

TEST(ScoreErrors, AnErrorInAPhraseNamesThePhraseAndWhereEachPartPlayedIt) {
    const std::string score =
        "#channel 0 square\nl/16 c4 $riff $riff\n"
        "#channel 1 square\nl/16 r8 [$riff]2\n"
        "#phrase riff\nd4 e4\nf4 x g4\n";
    const tunehandle tune = openscore(score);
    ASSERT_TRUE(tune);
    std::vector<wavelark_error> errors(2);
    // The return value is the number of errors, and the array must have room for both.
    EXPECT_EQ(wavelark_check(tune.get(), errors.data()), 2);
    EXPECT_STREQ(errors[0].message,
                 "ERROR: invalid syntax at character 3 of line 6 of score.wlks, in phrase riff "
                 "played from character 8 of line 1");
    EXPECT_STREQ(errors[1].message,
                 "ERROR: invalid syntax at character 3 of line 6 of score.wlks, in phrase riff "
                 "played from character 9 of line 3");
    // Nested: the chain of uses, innermost first.
    const std::string nested =
        "#channel 0 square\nl/16 $outer\n#phrase outer\nc4 $inner\n#phrase inner\nd4 ^\n";
    const tunehandle deep = openscore(nested);
    wavelark_error error{};
    EXPECT_EQ(wavelark_check(deep.get(), &error), 1);
    EXPECT_STREQ(
        error.message,
        "ERROR: ^ needs a number of units at character 3 of line 5 of score.wlks, in phrase "
        "inner played from character 3 of line 3, in phrase outer played from character 5 "
        "of line 1");

    scratchdir dir;
    dir.write("song.wlks", score);
    // In the gnu form the place is 1-based, the uses go in parentheses, and the offending text is
    // quoted at the end.
    const runresult gnu =
        runwavelark({"-d", "song.wlks", "--check", "--diagnostics=gnu"}, dir.path());
    EXPECT_EQ(
        gnu.out,
        "song.wlks:7:4: error: invalid syntax (in phrase riff, played from line 2, column 9): 'x'\n"
        "song.wlks:7:4: error: invalid syntax (in phrase riff, played from line 4, column 10): "
        "'x'\n");
}

// The expansions are about 10^9 notes, 10^12 notes nested four deep, and 2·10^10 notes through two
// phrases. Each must be refused within 64 MiB of peak memory and a second of CPU. Their size
// therefore has to be worked out without writing out the notation.
TEST(ScoreErrors, ExpansionAndNestingLimitsRefuseTheScoreBeforeTakingTheMemory) {
    scratchdir dir;
    for (const char* score :
         {"#channel 0 square\n[c1]999999999\n", "#channel 0 square\n[[[[c1]1000]1000]1000]1000\n",
          "#channel 0 square\n[$a]100000\n#phrase a\n[$b]100000\n#phrase b\nc1 d1\n"}) {
        dir.write("big.wlks", score);
        const runresult r = runwavelark({"-d", "big.wlks", "-o", "big.wav"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("beyond 256 MiB of notation"), std::string::npos) << r.out;
        EXPECT_LT(r.peakkib, 64 * 1024) << score;
        EXPECT_LT(r.cpuseconds, 1.0) << score;
    }
    // Sixty-five opening brackets is one level past the limit. The error stands at character 64 of
    // the part's line, the 65th [.
    std::string deep = "#channel 0 square\n";
    for (int i = 0; i < 65; ++i) deep += "[";
    deep += "c1";
    for (int i = 0; i < 65; ++i) deep += "]1";
    wavelark_error error{};
    EXPECT_FALSE(openscore(deep + "\n", &error));
    EXPECT_NE(std::string(error.message).find("nest deeper than 64 levels"), std::string::npos);
    EXPECT_EQ(error.character, 64);
    // As deep as allowed is fine.
    EXPECT_TRUE(openscore("#channel 0 square\n" + std::string(64, '[') + "c1" + [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "]1";
        return s;
    }() + "\n"));
}

// Channel 1 changes to t121 in bar 2. At 120 BPM each bar is a whole note of 88200 frames, so
// channel 0 starts bar 3 at 176400. In channel 1, bar 2 lasts 10584000/121, about 87471.07,
// rounded to 87471, so its bar 3 starts at 88200 + 87471 = 175671.
TEST(ScoreWarnings, CheckWarnsOfFrameUnitsMisalignedBarsAndUnplayedPhrases) {
    const std::string score =
        "#channel 0 5\nl/16 c16 | c16 | c16 |\n"
        "#channel 1 square\nl/16 c16 | t121 c16 | c16 |\nl16 c4\n"
        "#phrase spare\nc4\n";
    const tunehandle tune = openscore(score);
    ASSERT_TRUE(tune);
    std::vector<wavelark_error> warnings(8);
    // The return value is the number of warnings, four here, which the capacity of 8 holds in
    // full.
    const int count = wavelark_score_warnings(tune.get(), warnings.data(), 8);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(warnings[0].message,
                 "WARNING: wave type 5 has no generator: the part plays wave type 0 (square) at "
                 "character 11 of line 0 of score.wlks");
    // The bar warning is placed at the | that ends bar 2 in channel 1, and it carries that
    // channel.
    EXPECT_STREQ(warnings[1].message,
                 "WARNING: bar 3 starts at frame 175671 here and at frame 176400 in channel 0 at "
                 "character 20 of line 3 of score.wlks");
    EXPECT_EQ(warnings[1].channel, 1);
    EXPECT_STREQ(warnings[2].message,
                 "WARNING: a unit of 16 frames: did you mean l/16? at character 0 of line 4 of "
                 "score.wlks");
    // Character 8 is where the name starts, after "#phrase ".
    EXPECT_STREQ(warnings[3].message,
                 "WARNING: phrase spare is never played at character 8 of line 5 of score.wlks");
    // A null array with zero capacity still gives the count, and a null tune gives -1.
    EXPECT_EQ(wavelark_score_warnings(tune.get(), nullptr, 0), 4);
    EXPECT_EQ(wavelark_score_warnings(nullptr, nullptr, 0), -1);

    scratchdir dir;
    dir.write("song.wlks", score);
    const runresult check =
        runwavelark({"-d", "song.wlks", "--check", "--diagnostics=gnu"}, dir.path());
    // Warnings alone leave the exit status at 0.
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("song.wlks:5:1: warning: a unit of 16 frames: did you mean l/16?"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("song.wlks:6:9: warning: phrase spare is never played"),
              std::string::npos);
}

TEST(ScoreWarnings, NotationLintsStandAtTheScoresOwnPlaces) {
    // A volume that wraps, written in a phrase played twice, and a part that
    // ends early: the library's lints, placed in the score (a phrase's text
    // where the phrase is written), as the survey and as --check gives them.
    const std::string score =
        "#channel 0 square\nl/16 o4 $hi $hi r4 |\n"
        "#channel 1 tri\nl/16 c4 r12\n"
        "#phrase hi\nv300 c4\n";
    const tunehandle tune = openscore(score);
    ASSERT_TRUE(tune);
    std::vector<wavelark_lint> lints(8);
    ASSERT_EQ(wavelark_survey(tune.get(), lints.data(), lints.size()), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lints[i].channel, 0);
        EXPECT_EQ(lints[i].line, 5);
        EXPECT_EQ(lints[i].character, 0);
        EXPECT_EQ(lints[i].end_line, 5);
        EXPECT_EQ(lints[i].end_character, 4);
    }
    EXPECT_EQ(lints[2].line, 1);
    EXPECT_EQ(lints[2].character, 16);

    scratchdir dir;
    dir.write("song.wlks", score);
    const runresult check =
        runwavelark({"-d", "song.wlks", "--check", "--diagnostics=gnu"}, dir.path());
    EXPECT_EQ(check.status, 0);
    // v300 wraps to 300 − 256 = 44.
    EXPECT_NE(check.out.find("song.wlks:6:1: warning: channel 0: v300 wraps around to volume 44"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("song.wlks:2:17: warning: channel 0: its last event ends at frame "
                             "66150 (0:01.500), the longest channel's at frame 88200"),
              std::string::npos)
        << check.out;
    const runresult plain = runwavelark({"-d", "song.wlks", "--check"}, dir.path());
    EXPECT_NE(plain.out.find("WARNING: channel 0: v300 wraps around to volume 44: the most is 255 "
                             "at character 0 of line 5 of song.wlks\n"),
              std::string::npos)
        << plain.out;
}

TEST(ScoreLibrary, OpensFromAFileAndFromMemoryWithPositionsInTheScore) {
    scratchdir dir;
    const std::string score = "#tempo 100\n#channel 0 square\nl/16 c4 $p\n#phrase p\nd4 e4\n";
    const fs::path file = dir.write("song.wlks", score);
    wavelark_error error{};
    const tunehandle fromfile(wavelark_open_score(file.c_str(), 0, &error));
    ASSERT_TRUE(fromfile) << error.message;
    const tunehandle frommemory = openscore(score);
    ASSERT_TRUE(frommemory);
    EXPECT_EQ(wavelark_channels(fromfile.get()), 1);
    std::size_t length = 0;
    // A score tune gives back its full text under WAVELARK_SCORE_TEXT. A folder tune gives null
    // there, and a score's index text is produced as "1\n0\n".
    const char* text = wavelark_text(fromfile.get(), WAVELARK_SCORE_TEXT, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), score);
    EXPECT_EQ(wavelark_text(openfolder(examples / "hello").get(), WAVELARK_SCORE_TEXT, nullptr),
              nullptr);
    EXPECT_STREQ(wavelark_text(fromfile.get(), WAVELARK_INDEX_TEXT, nullptr), "1\n0\n");

    // While each note sounds, the reading stands just past it, in the score.
    std::vector<std::pair<int, int>> seen;
    // Blocks of 6615 frames are one sixteenth at tempo 100. The vector holds two 16-bit values per
    // frame.
    std::vector<std::int16_t> block(2 * 6615);
    while (!wavelark_ended(frommemory.get())) {
        int line = -1;
        int character = -1;
        ASSERT_EQ(wavelark_position(frommemory.get(), 0, &line, &character), 0);
        // Only changes of position are recorded, so each note adds one entry however many blocks
        // it spans.
        if (seen.empty() || seen.back() != std::pair{line, character})
            seen.emplace_back(line, character);
        ASSERT_GE(wavelark_render16(frommemory.get(), block.data(), 6615, 1.0f, &error), 0);
    }
    // First the line end its part begins with, on the #channel line.
    const std::vector<std::pair<int, int>> expected = {{1, 17}, {2, 7}, {4, 2}, {4, 5}};
    EXPECT_EQ(seen, expected);

    // The same renders, and after a rewind the same again.
    const rendering a = renderall(fromfile.get(), true);
    // Rewinding must restore the whole state, so the second render matches the first byte for
    // byte.
    ASSERT_EQ(wavelark_rewind(fromfile.get()), 0);
    const rendering b = renderall(fromfile.get(), true);
    EXPECT_TRUE(samebytes(a.data, b.data));

    // The snapshot: changing the file changes nothing of the open tune.
    dir.write("song.wlks", "#channel 0 square\nx\n");
    // The file now holds a score with an error, yet the open tune still renders the text it was
    // opened with.
    ASSERT_EQ(wavelark_rewind(fromfile.get()), 0);
    EXPECT_TRUE(samebytes(renderall(fromfile.get(), true).data, a.data));

    // A null path and null memory are argument errors, and so is a flags value of 8. A file that
    // does not exist is a tune error.
    EXPECT_FALSE(wavelark_open_score(nullptr, 0, &error));
    EXPECT_EQ(error.status, WAVELARK_ERROR_ARGUMENT);
    EXPECT_FALSE(wavelark_open_score_memory(nullptr, 0, 0, &error));
    EXPECT_EQ(error.status, WAVELARK_ERROR_ARGUMENT);
    EXPECT_FALSE(wavelark_open_score(file.c_str(), 8, &error));
    EXPECT_EQ(error.status, WAVELARK_ERROR_ARGUMENT);
    EXPECT_FALSE(wavelark_open_score((dir.path() / "none.wlks").c_str(), 0, &error));
    EXPECT_EQ(error.status, WAVELARK_ERROR_TUNE);
}

TEST(ScoreLibrary, CommandsStandInTheScoreWithTheirBarAndBeat) {
    // A pickup of two eighths in 6/8, a phrase played twice in bar 2, and a
    // bar in frame units, whose beats count at the tempo (a quarter at 120
    // is 22050 frames, two beats of 6/8).
    const std::string score =
        "#meter 6/8\n#channel 0 square\n"
        "l/8 c2 | $two $two | l11025 f2 g4 |\n"
        "#phrase two\nl/8 d1 l/4 e1\n";
    // With no #tempo an eighth lasts 11025 frames. The pickup c2 fills 22050 frames. Each play of
    // two (d1 as an eighth, e1 as a quarter) lasts 33075, so bar 2 ends at 22050 + 2·33075 =
    // 88200. Beats count in eighths, the unit of 6/8.
    const tunehandle tune = openscore(score);
    ASSERT_TRUE(tune);
    struct seen {
        char letter;
        int line, character, end_character, bar;
        double beat;
        std::int64_t start;
        bool operator==(const seen&) const = default;
    };
    auto commands = [&](int first, int last) {
        std::vector<wavelark_command> found(32);
        const long count = wavelark_commands(tune.get(), 0, first, last, found.data(), 32);
        EXPECT_GE(count, 0);
        std::vector<seen> out;
        for (long i = 0; i < std::min<long>(count, 32); ++i) {
            const wavelark_command& c = found[static_cast<std::size_t>(i)];
            out.push_back({c.letter, c.line, c.character, c.end_character, c.bar, c.beat, c.start});
        }
        return out;
    };
    // The phrase's commands, once for each play, where the phrase is written.
    // (Had the phrase not set its own first unit, its second play would
    // start in quarters.)
    const std::vector<seen> phrase = {
        {'d', 4, 4, 6, 2, 1, 22050},
        {'e', 4, 11, 13, 2, 2, 33075},
        {'d', 4, 4, 6, 2, 4, 55125},
        {'e', 4, 11, 13, 2, 5, 66150},
    };
    // The compiled units from the phrase's l/8 and l/4 have bar 0, and this filter drops them.
    std::vector<seen> events;
    for (const seen& c : commands(4, 4))
        if (c.bar != 0) events.push_back(c);
    EXPECT_EQ(events, phrase);
    // The notes of the part's own line; the compiled units of notes in beats
    // are no commands of the score, a unit in frames is.
    const std::vector<seen> line2 = {
        {'c', 2, 4, 6, 1, 1, 0},
        {'l', 2, 21, 27, 0, 0, 88200},
        {'f', 2, 28, 30, 3, 1, 88200},
        {'g', 2, 31, 33, 3, 3, 110250},
    };
    // The l at character 0 is the part's l/8, compiled into a unit. The frame unit l11025 at
    // character 21 is kept, with bar and beat 0 at frame 88200.
    std::vector<seen> part;
    for (const seen& c : commands(2, 2))
        if (c.letter != 'l' || c.character != 0) part.push_back(c);
    EXPECT_EQ(part, line2);
    // The directive lines and the #phrase line hold no commands.
    EXPECT_TRUE(commands(0, 1).empty());
    EXPECT_TRUE(commands(3, 3).empty());

    // Outside a score no bar is told.
    const tunehandle folder = openfolder(examples / "hello");
    ASSERT_TRUE(folder);
    std::vector<wavelark_command> found(4);
    ASSERT_GT(wavelark_commands(folder.get(), 0, 0, 1000, found.data(), found.size()), 0);
    for (const wavelark_command& c : found) {
        EXPECT_EQ(c.bar, 0);
        EXPECT_EQ(c.beat, 0);
    }
}

TEST(ScoreLibrary, SectionsGiveEachPartAndPhraseWhereItIsWritten) {
    const std::string score =
        "; a phrase may come first\n#phrase intro  ; comment\nc4\n"
        "#channel 0 square\nl/4 $intro |\n"
        "#channel 1 7\nr4\n#phrase x_2\nd4";
    const tunehandle tune = openscore(score);
    ASSERT_TRUE(tune);
    // Asking with a null array gives the count.
    ASSERT_EQ(wavelark_score_sections(tune.get(), nullptr, 0), 4);
    std::vector<wavelark_score_section> sections(4);
    // With a capacity of 2 the count is still 4, but only the first two records are written.
    ASSERT_EQ(wavelark_score_sections(tune.get(), sections.data(), 2), 4);
    EXPECT_EQ(sections[2].kind, 0);  // past the capacity: untouched
    ASSERT_EQ(wavelark_score_sections(tune.get(), sections.data(), 4), 4);
    struct seen {
        int kind, channel, wave;
        std::string name;
        int line, character, head_line, head_character, end_line, end_character;
        bool operator==(const seen&) const = default;
    };
    std::vector<seen> got;
    for (const wavelark_score_section& s : sections)
        got.push_back({s.kind, s.channel, s.wave,
                       s.name != nullptr ? std::string(s.name, s.name_length) : "(none)", s.line,
                       s.character, s.head_line, s.head_character, s.end_line, s.end_character});
    const std::vector<seen> expected = {
        {WAVELARK_SECTION_PHRASE, -1, 0, "intro", 1, 0, 1, 13, 3, 0},
        {WAVELARK_SECTION_PART, 0, 0, "(none)", 3, 0, 3, 17, 5, 0},
        {WAVELARK_SECTION_PART, 1, 7, "(none)", 5, 0, 5, 12, 7, 0},
        {WAVELARK_SECTION_PHRASE, -1, 0, "x_2", 7, 0, 7, 11, 8, 2},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(wavelark_score_sections(nullptr, nullptr, 0), -1);
    // A null tune gives -1, and a folder gives no sections.
    EXPECT_EQ(wavelark_score_sections(openfolder(examples / "hello").get(), nullptr, 0), 0);
}

TEST(ScoreLibrary, ALoopingScoreTellsErrorsOfItsSecondPassInTheScore) {
    // The second pass starts in the octave the first left.
    const tunehandle tune = openscore("#channel 0 square\nl/16 c4 o7\n", nullptr, WAVELARK_LOOP);
    // The check covers the second pass of a looping tune, in which c4 is played in octave 7. As
    // with o9 c4 among the part errors, the place given is the character after the note letter.
    ASSERT_TRUE(tune);
    wavelark_error error{};
    EXPECT_EQ(wavelark_check(tune.get(), &error), 1);
    EXPECT_STREQ(error.message, "ERROR: pitch out of range at character 6 of line 1 of score.wlks");
}

TEST(ScoreProgram, ExpandWritesTheFolderAndRefusesToLoseAnything) {
    scratchdir dir;
    dir.write("song.wlks", "#channel 0 square\nl/16 [c4 d4]2 r1\n#channel 1 tri\nl/8 e8\n");
    const runresult made = runwavelark({"-d", "song.wlks", "--expand", "new/folder"}, dir.path());
    // The folder is made along with its missing parent.
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(scratchdir::entries(dir.path() / "new/folder"),
              (std::vector<std::string>{"channel0.wlk", "channel1.wlk", "channels.txt"}));
    // The first line of each channel file is a comment naming the source score.
    EXPECT_EQ(readfile(dir.path() / "new/folder/channel0.wlk").rfind("; channel 0 of song.wlks", 0),
              0u);
    // Again into the folder it made: the same files.
    EXPECT_EQ(runwavelark({"-d", "song.wlks", "--expand", "new/folder"}, dir.path()).status, 0);

    // A folder with other files is left as it was.
    dir.write("full/notes.txt", "mine");
    // The refusal names the foreign file, and the folder keeps only what it held.
    const runresult refused = runwavelark({"-d", "song.wlks", "--expand", "full"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("it holds 'notes.txt'"), std::string::npos) << refused.err;
    EXPECT_EQ(scratchdir::entries(dir.path() / "full"), std::vector<std::string>{"notes.txt"});

    // A score with an error writes nothing.
    dir.write("bad.wlks", "#channel 0 square\nl/16 c4 | c4 |\n");
    // The bars of c4 last one beat each in 4/4, so the error is found before anything is written.
    const runresult bad = runwavelark({"-d", "bad.wlks", "--expand", "badout"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("the bar that ends here"), std::string::npos) << bad.out;
    EXPECT_FALSE(fs::exists(dir.path() / "badout"));

    // --expand wants a score.
    const runresult folder = runwavelark({"-d", "new/folder", "--expand", "x"}, dir.path());
    // A folder given to --expand exits with 255, not 1.
    EXPECT_EQ(folder.status, 255);
}

TEST(ScoreProgram, BadScoreFilesGetOneClearMessageAndLoseNothing) {
    scratchdir dir;
    fs::create_directories(dir.path() / "folder.wlks");
    dir.write("empty.wlks", "");
    // The literal is 23 characters plus its terminating NUL, 24 bytes in all. The explicit length
    // is needed to keep the embedded NUL and the bytes after it.
    dir.write("binary.wlks", std::string("#channel 0 square\nc4\0\x01\x02", 24));
    dir.write("keep.wav", "precious");
    struct bad {
        const char* score;
        const char* message;
    };
    for (const bad& b : {bad{"folder.wlks", "ERROR- folder.wlks is a folder, not a score"},
                         bad{"empty.wlks", "ERROR: the score is empty"},
                         bad{"binary.wlks", "ERROR: not a score: a NUL byte"},
                         bad{"missing.wlks", "ERROR- Failed to find file missing.wlks"}}) {
        // Some messages start "ERROR-" and others "ERROR:", and they come on different streams. So
        // the two streams are joined and checked for one line only.
        const runresult r = runwavelark({"-d", b.score, "-o", "keep.wav"}, dir.path());
        EXPECT_EQ(r.status, 1) << b.score;
        const std::string said = r.out + r.err;
        EXPECT_EQ(said.rfind(b.message, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(readfile(dir.path() / "keep.wav"), "precious");
    }
    // Too large: refused from its size, before its text is read.
    const fs::path huge = dir.path() / "huge.wlks";
    // resize_file extends the one-byte file to 2^28 + 1 bytes, one past the limit, without writing
    // its content.
    std::ofstream(huge).put('#');
    fs::resize_file(huge, (std::uintmax_t{1} << 28) + 1);
    const runresult large = runwavelark({"-d", "huge.wlks", "-o", "keep.wav"}, dir.path());
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err, "ERROR- File larger than 268435456 bytes: huge.wlks\n");
    EXPECT_LT(large.peakkib, 64 * 1024);
    EXPECT_EQ(readfile(dir.path() / "keep.wav"), "precious");

    // The score itself as the output is refused before anything is written.
    dir.write("song.wlks", "#channel 0 square\nl/4 c1\n");
    // The output and the score are the same file, and the score must still hold its text
    // afterwards.
    const runresult same = runwavelark({"-d", "song.wlks", "-o", "song.wlks"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(readfile(dir.path() / "song.wlks"), "#channel 0 square\nl/4 c1\n");

    // A FIFO is read as its writer gives it.
    const fs::path fifo = dir.path() / "piped.wlks";
    // Opening the FIFO for writing blocks until the program opens it for reading. The writer
    // therefore runs on its own thread and is joined only after the program returns.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo);
        out << "#channel 0 square\nl/4 c1\n";
    });
    const runresult piped = runwavelark({"-d", "piped.wlks", "-o", "piped.wav"}, dir.path());
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.out << piped.err;
    const runresult file = runwavelark({"-d", "song.wlks", "-o", "file.wav"}, dir.path());
    EXPECT_EQ(readbytes(dir.path() / "piped.wav"), readbytes(dir.path() / "file.wav"));
}

TEST(ScoreProgram, SoloMuteStemsInfoAndStandardOutputTakeAScore) {
    scratchdir dir;
    const std::string canon = (examples / "canon.wlks").string();
    const std::string folder = (examples / "canon").string();
    // Each run overwrites a.wav and b.wav. After the loop they and the channel files come from the
    // --stems run.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--solo", "1,3"}, std::vector<std::string>{"--mute", "0"},
          std::vector<std::string>{"--stems"}}) {
        std::vector<std::string> a{"-d", canon, "-o", "a.wav"};
        std::vector<std::string> b{"-d", folder, "-o", "b.wav"};
        a.insert(a.end(), extra.begin(), extra.end());
        b.insert(b.end(), extra.begin(), extra.end());
        ASSERT_EQ(runwavelark(a, dir.path()).status, 0);
        ASSERT_EQ(runwavelark(b, dir.path()).status, 0);
        EXPECT_EQ(readbytes(dir.path() / "a.wav"), readbytes(dir.path() / "b.wav"));
    }
    EXPECT_EQ(readbytes(dir.path() / "a-ch3.wav"), readbytes(dir.path() / "b-ch3.wav"));
    const runresult info = runwavelark({"-d", canon, "--info"}, dir.path());
    const runresult folderinfo = runwavelark({"-d", folder, "--info"}, dir.path());
    EXPECT_EQ(info.status, 0);
    // Everything after the first line of --info must match.
    EXPECT_EQ(info.out.substr(info.out.find('\n')),
              folderinfo.out.substr(folderinfo.out.find('\n')));
    const runresult piped = runwavelark({"-d", canon, "-o", "-"}, dir.path());
    EXPECT_EQ(piped.status, 0);
    // "-o -" writes the file to standard output, and it must have the same size as the a.wav left
    // by the last run.
    EXPECT_EQ(piped.out.size(), readbytes(dir.path() / "a.wav").size());
}

}  // namespace

namespace {

// The guide's boxes: ```wavelark-score and ```wavelark-score-error.
struct guidebox {
    // The line of the box's opening fence, counted from 1.
    std::string text;
    bool error = false;
    int line = 0;
};

// A box opens only on a line that is exactly one of the two fences and closes on a line that is
// exactly ```. Other fenced blocks in the guide never open a box. A box still open at the end of
// the file is dropped.
std::vector<guidebox> guideboxes() {
    std::vector<guidebox> boxes;
    std::istringstream guide(readfile(fs::path(WAVELARK_SOURCE_DIR) / "docs" / "scores.md"));
    std::string line;
    std::optional<guidebox> open;
    for (int number = 1; std::getline(guide, line); ++number) {
        if (!open && (line == "```wavelark-score" || line == "```wavelark-score-error")) {
            open = guidebox{"", line.ends_with("-error"), number};
        } else if (open && line == "```") {
            boxes.push_back(*open);
            open.reset();
        } else if (open) {
            open->text += line + "\n";
        }
    }
    return boxes;
}

TEST(ScoreGuide, EveryExampleChecksCleanOrFailsAsShown) {
    const std::vector<guidebox> boxes = guideboxes();
    int scores = 0;
    int errors = 0;
    for (const guidebox& box : boxes) {
        SCOPED_TRACE("docs/scores.md:" + std::to_string(box.line));
        constexpr std::string_view prints = "; prints: ";
        // Without the marker, substr with npos keeps the whole text as the score.
        const std::size_t shown = box.text.find(prints);
        const std::string score = box.text.substr(0, shown);
        const rendering r = renderscore(score);
        // A plain box must render with no error, produce frames and raise no score warnings.
        if (!box.error) {
            ++scores;
            EXPECT_FALSE(r.error) << r.error->message;
            EXPECT_GT(r.tuneframes, 0u);
            const tunehandle tune = openscore(score);
            EXPECT_EQ(wavelark_score_warnings(tune.get(), nullptr, 0), 0);
            continue;
        }
        ++errors;
        ASSERT_NE(shown, std::string::npos);
        // An error box must carry the marker. The rendered error message, plus a line end, must
        // equal everything after it.
        const std::string expected = box.text.substr(shown + prints.size());
        ASSERT_TRUE(r.error);
        EXPECT_EQ(std::string(r.error->message) + "\n", expected);
    }
    // These floors catch a guide whose boxes are no longer recognised, which would otherwise pass
    // with nothing tested.
    EXPECT_GE(scores, 5);
    EXPECT_GE(errors, 1);
}

}  // namespace
