/*
 * Sets up per-test scratch folders, writes tune directories and reads files back, and runs the
 * wavelark binary in a forked child whose standard output and error go to files in a temporary
 * folder of their own. runwavelark forks, moves the child into the working directory, reopens its
 * streams and execs, then waits for it with wait4. running gives finer control: its constructor
 * prepares the arguments and environment before forking, execrun sets up descriptors, user,
 * signals and limits in the child, and wait() or the destructor reaps it. ending turns a wait
 * status and resource usage into a runresult, reading the two stream files back.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

scratchdir::scratchdir() {
    std::string pattern = (fs::temp_directory_path() / "wavelark-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern string itself becomes the
    // folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

scratchdir::~scratchdir() {
    // current_test_info is null when no test is running, and then the folder is removed.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr && info->result()->Failed()) {
        std::cerr << "scratch folder kept for inspection: " << root << '\n';
        return;
    }
    std::error_code ignored;
    // Owner rights are added back to the root and to every subfolder before removal, so that a
    // folder whose rights were narrowed can still be entered and emptied by remove_all.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        if (entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

// The file is opened in binary mode, so the content is written byte for byte with no newline
// translation; missing parent folders are created first.
fs::path scratchdir::write(const std::string& name, const std::string& content) const {
    const fs::path file = root / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file;
}

// For name "tune" and two channels this writes tune/channels.txt, tune/channel0.wlk and
// tune/channel1.wlk, and returns the tune folder rather than any one file.
fs::path scratchdir::tune(const std::string& name, const std::string& index,
                          const std::vector<std::string>& channels) const {
    write(name + "/channels.txt", index);
    for (std::size_t c = 0; c < channels.size(); ++c)
        write(name + "/channel" + std::to_string(c) + ".wlk", channels[c]);
    return root / name;
}

std::vector<std::string> scratchdir::entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path ringandnoise(const scratchdir& dir, const std::string& name) {
    return dir.tune(
        name, "4 3 2 2 0\n",
        {"*1 v120 l2205 o4 c4 e4 r2 g8 p.3 c8\n", "v200 l2205 o5 c3 r1 e4 n-2/50 g8 c4\n",
         "v90 l2205 p.8 o3 c6 r2 c8 w(7)4\n", "*0 v70 l1102 i.25 o4 c4 d4 e4 f4 g8 a8 b8 c16\n"});
}

bool istemporary(const fs::path& file) {
    // Only the name's prefix is compared.
    return file.filename().string().starts_with(".wavelark-");
}

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code gone;
    // The error_code form of the constructor gives an end iterator for a folder that does not
    // exist, so the result is then empty.
    for (const auto& entry : fs::directory_iterator(dir, gone))
        if (istemporary(entry.path())) found.push_back(entry.path().filename());
    return found;
}

std::string readfile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // Streaming rdbuf copies the whole file; a file that cannot be opened gives an empty string.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::uint8_t> readbytes(const fs::path& file) {
    const std::string content = readfile(file);
    return {content.begin(), content.end()};
}

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian: byte `at` is the lowest. The top byte is widened to uint32 before its shift
    // by 24, since a promoted int would overflow for bytes of 0x80 and above. Example: bytes 24 08
    // 00 00 (hex) give 0x0824, which is 2084. Bytes at through at+3 must exist.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace

namespace {

runresult ending(int status, const rusage& usage, const fs::path& out, const fs::path& err) {
    runresult result;
    // A normal exit gives its exit code; a death by signal gives 128 plus the signal number, so
    // SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readfile(out);
    result.err = readfile(err);
    result.peakkib = usage.ru_maxrss;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // User and system time are added; 1 s and 500000 µs gives 1.5.
    result.cpuseconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

// A folder for a run's standard output and error. It holds nothing worth
// inspecting and goes even when the test has failed, so a test that runs the
// program many times leaves one folder, not one per run.
fs::path streamsfolder() {
    std::string pattern = (fs::temp_directory_path() / "wavelark-streams-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

runresult runwavelark(const std::vector<std::string>& args, const fs::path& cwd) {
    // Standard output and error go to files, so that neither pipe can fill up.
    const fs::path streams = streamsfolder();
    const fs::path outpath = streams / "stdout";
    const fs::path errpath = streams / "stderr";
    // What the test has written but not yet flushed would otherwise be
    // written once more by the child, when it reopens the streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Any failure before the exec ends the child with 127, which the test then sees as the
        // run's status.
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        if (!std::freopen(outpath.c_str(), "w", stdout)) ::_exit(127);
        if (!std::freopen(errpath.c_str(), "w", stderr)) ::_exit(127);
        // argv points into `binary` and `copies`, which are the child's locals and so stay alive
        // until execv replaces the process.
        std::vector<char*> argv;
        std::string binary = WAVELARK_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copies(args);
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    runresult result = ending(status, usage, outpath, errpath);
    std::error_code ignored;
    // The stream files have been read into the result by now, so their folder can go.
    fs::remove_all(streams, ignored);
    return result;
}

namespace {

// In the child, before exec: only calls that are safe after a fork of a
// process that may have threads.
[[noreturn]] void execrun(const launch& how, std::vector<char*>& argv, std::vector<char*>& envp,
                          int deaf, const fs::path& out, const fs::path& err) {
    // The order matters: the output files and handed files are opened before the user changes, so
    // they are opened with the test's rights; handed files come after the loop that closes 3 to
    // 1023, so they survive it; `closed` comes last, so it can close the standard streams too.
    if (::chdir(how.cwd.c_str()) != 0) ::_exit(127);
    // When deaf is the write end of a pipe whose read end is already closed, standard output
    // becomes that pipe and the first write to it fails.
    const int outfd = deaf >= 0 ? deaf : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errfd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outfd < 0 || errfd < 0) ::_exit(127);
    if (::dup2(outfd, STDOUT_FILENO) < 0 || ::dup2(errfd, STDERR_FILENO) < 0) ::_exit(127);
    ::close(outfd);
    ::close(errfd);
    // Nothing of the test process beyond the standard streams reaches the
    // run, unless handed over on purpose.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    for (const handedfile& h : how.handed) {
        const int fd = ::open(h.file.c_str(), h.flags, 0600);
        if (fd < 0 || ::dup2(fd, h.fd) < 0) ::_exit(127);
        if (fd != h.fd) ::close(fd);
    }
    for (const int fd : how.closed) ::close(fd);
    if (how.asuser >= 0) {
        const auto id = static_cast<uid_t>(how.asuser);
        // Supplementary groups are dropped and the group is set before the user, because once the
        // user id is no longer the superuser's, setgid would be refused.
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    // Ignored dispositions also survive execve, so the run starts with these signals already
    // ignored.
    for (const int sig : how.ignoredsignals) ::sigaction(sig, &ignoring, nullptr);
    const rlimit nocore{0, 0};
    const rlimit size{how.filesizelimit, how.filesizelimit};
    // A core size limit of 0 stops core files; the file size limit applies to every file the run
    // writes.
    if (::setrlimit(RLIMIT_CORE, &nocore) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0)
        ::_exit(127);
    if (how.memorylimit != ~std::uint64_t{0}) {
        // Thread stacks take the stack limit's size: a known one.
        const rlimit stack{8 << 20, 8 << 20};
        const rlimit memory{how.memorylimit, how.memorylimit};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0)
            ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace

fs::path running::outpath() const { return streams / "stdout"; }
fs::path running::errpath() const { return streams / "stderr"; }

// Every argument gets 32 spare characters, and argv gets room for the binary, the arguments and
// the closing null, so the child's edits and push_backs after the fork fit within what is already
// allocated.
running::running(const launch& how) : streams(streamsfolder()) {
    // Everything the child needs is prepared here: after the fork it only
    // makes system calls and edits strings within the room reserved for it.
    const fs::path out = how.stdoutfile.empty() ? outpath() : how.stdoutfile;
    const fs::path err = errpath();
    // With no deaf pipe, deaf[1] stays -1 and execrun opens the output file instead.
    int deaf[2] = {-1, -1};
    if (how.deafstdout) {
        if (::pipe(deaf) != 0) throw std::runtime_error("pipe failed");
        ::close(deaf[0]);  // before the fork: the very first write finds no reader
    }
    std::string binary = WAVELARK_BINARY;
    std::vector<std::string> args = how.args;
    for (auto& a : args) a.reserve(a.size() + 32);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    std::vector<std::string> environment;
    // The test's environment is copied as it is, except that TMPDIR entries are dropped when a
    // replacement is given.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (how.tmpdir.empty() || !std::string_view(*entry).starts_with("TMPDIR="))
            environment.emplace_back(*entry);
    if (!how.tmpdir.empty()) environment.push_back("TMPDIR=" + how.tmpdir.string());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // What the test has written but not yet flushed would otherwise be
    // written once more by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child > 0) {
        // The parent's write end is closed, leaving the child as the pipe's only holder.
        if (how.deafstdout) ::close(deaf[1]);
        return;
    }
    char pid[16];
    // to_chars writes into a fixed stack buffer, so no allocation happens in the child; 16
    // characters are more than any process id needs.
    const auto [end, ignored] = std::to_chars(pid, pid + sizeof pid, ::getpid());
    (void)ignored;
    const std::string_view pidtext(pid, static_cast<std::size_t>(end - pid));
    // Each "{pid}" is replaced, searching from the start each time; the digits of a pid never form
    // "{pid}", so the loop ends. Example: pid 123456 turns "out-{pid}.wav" into "out-123456.wav".
    for (auto& a : args)
        for (std::size_t at; (at = a.find("{pid}")) != std::string::npos;)
            a.replace(at, 5, pidtext);
    argv.push_back(binary.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execrun(how, argv, envp, deaf[1], out, err);
}

running::~running() {
    // A run never waited for is killed and reaped here, so it leaves no process behind.
    if (!collected) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(streams, ignored);
}

runresult running::wait() {
    // A run that hangs (one that copies its own data into itself grows
    // without end) is ended, and fails the test by its SIGKILL status.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // The child is polled each millisecond through ended(), which leaves it unreaped, so that
    // wait4 below can still collect its status and usage.
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended()) ::kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    collected = true;
    return ending(status, usage, outpath(), errpath());
}

bool running::ended() const {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable; with WNOHANG, waitid returns 0 and leaves si_pid at 0
    // while the child still runs, which is why si_pid is checked.
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// The temporary is waited for first, so its destructor finds it collected and only removes the
// stream folder.
runresult start(const launch& how) { return running(how).wait(); }

int unprivileged() {
    // "nobody" on most systems.
    constexpr int nobody = 65534;
    // Returns a user id only when the effective user is the superuser, for use as launch::asuser.
    return ::geteuid() == 0 ? nobody : -1;
}

std::vector<std::int16_t> wavfile::samples16() const {
    // An odd trailing byte is dropped. Bytes 00 80 (hex) give 0x8000, which is -32768 after the
    // cast.
    std::vector<std::int16_t> values(data.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return values;
}

wavfile readwav(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = readbytes(file);
    wavfile wav;
    // A file shorter than the 44-byte header yields an empty wavfile with every field zero.
    if (bytes.size() < 44) return wav;
    wav.header.assign(bytes.begin(), bytes.begin() + 44);
    wav.data.assign(bytes.begin() + 44, bytes.end());
    // These are the offsets of the canonical 44-byte WAV header: the RIFF chunk size at 4, the
    // bits per sample at 34 and the data chunk size at 40.
    wav.riffsize = le32(bytes, 4);
    wav.datasize = le32(bytes, 40);
    wav.bits = static_cast<std::uint16_t>(bytes[34] | (bytes[35] << 8));
    return wav;
}

}  // namespace testing_support
