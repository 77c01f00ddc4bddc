// Golden renders: the SHA-256 of the WAV file the program writes for every
// example and every benchmark tune, 8- and 16-bit, must stay what
// tests/golden/hashes.txt holds. A change that alters a single sample fails
// here; one that means to alter samples rewrites the list with
// tests/golden/update.sh and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/sha256.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const fs::path source = WAVELARK_SOURCE_DIR;

// "tune width" -> hash, from the list.
std::map<std::string, std::string> goldenhashes() {
    std::map<std::string, std::string> hashes;
    std::ifstream list(source / "tests/golden/hashes.txt");
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string tune, width, hash;
        fields >> tune >> width >> hash;
        hashes[tune + " " + width] = hash;
    }
    return hashes;
}

// Every tune folder under examples/ and bench/tunes/, relative to the source.
std::vector<std::string> tunes() {
    std::vector<std::string> found;
    for (const char* parent : {"examples", "bench/tunes"})
        for (const auto& entry : fs::directory_iterator(source / parent))
            if (fs::exists(entry.path() / "channels.txt"))
                found.push_back(std::string(parent) + "/" + entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TEST(Golden, HashesAreSha256) {
    EXPECT_EQ(sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256({'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256({text.begin(), text.end()}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Golden, EveryExampleAndBenchmarkTuneRendersAsRecorded) {
    const std::map<std::string, std::string> hashes = goldenhashes();
    scratchdir dir;
    const std::vector<std::string> all = tunes();
    ASSERT_FALSE(all.empty());
    for (const std::string& tune : all) {
        for (const char* width : {"8", "16"}) {
            const std::string key = tune + " " + width;
            SCOPED_TRACE(key);
            const auto recorded = hashes.find(key);
            ASSERT_NE(recorded, hashes.end())
                << "no golden hash for " << key << ": run tests/golden/update.sh";
            std::vector<std::string> args = {"-d", (source / tune).string(), "-o", "out.wav"};
            if (std::string(width) == "16") args.push_back("-16");
            const runresult r = runwavelark(args, dir.path());
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(sha256(readbytes(dir.path() / "out.wav")), recorded->second);
        }
    }
}
