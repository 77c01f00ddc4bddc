// Records the argument of every double-precision sin call a process makes,
// for bench/compare.sh to time those calls on their own (sinetime.cpp).
// Loaded with LD_PRELOAD; each call is passed on to the C library's sin,
// so the process computes exactly what it would without it. At exit the
// arguments are written, as raw doubles, to the file named by
// WAVELARK_SINE_ARGUMENTS.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using sinefunction = double (*)(double);

struct recorder {
    std::vector<double> arguments;
    sinefunction real = nullptr;

    recorder() { real = reinterpret_cast<sinefunction>(dlsym(RTLD_NEXT, "sin")); }
    ~recorder() {
        const char* path = std::getenv("WAVELARK_SINE_ARGUMENTS");
        if (path == nullptr) return;
        if (std::FILE* file = std::fopen(path, "wb")) {
            std::fwrite(arguments.data(), sizeof(double), arguments.size(), file);
            std::fclose(file);
        }
    }
};

recorder& calls() {
    static recorder r;
    return r;
}

}  // namespace

extern "C" double sin(double x) {
    recorder& r = calls();
    r.arguments.push_back(x);
    return r.real(x);
}
