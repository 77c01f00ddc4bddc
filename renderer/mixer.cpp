// The stretch mixer: adds one channel at a time to the sums of a stretch of
// frames, in loops the compiler turns into vector instructions, then stores
// the values, counts the wrapped ones and writes the stems. Every value is
// the one the value functions of mixer.h give; reference_test renders random
// tunes here and frame by frame in the plain renderer of the tests.
#include "renderer/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace mixing {
namespace {

// Frames mixed at a time: the running sums of a stretch stay in the fastest
// cache while every channel is added to them.
constexpr std::uint32_t stretch = 512;
using sums = std::array<std::int32_t, stretch>;
// Frames whose sums may have wrapped on the way, and whose wide sums are
// therefore worked out one by one.
using marks = std::array<std::uint8_t, stretch>;

// Every weight lies within 0..1: a pan is read as a fraction, which lies
// within 0..1 (reader_test holds the reader to it), and so does 1 minus it.
// A panned 8-bit sample, centred or not, therefore lies within -255..255 and
// converts without saturation; only the gain, which may be any float, can
// take a share or a sum out of range.
//
// Gains of at most this much either way keep a 16-bit sum, or an 8-bit
// share, well within 32 bits; larger ones, infinities and not-a-number go
// through the value functions, which saturate.
constexpr float boundedgain16 = 1024.0f;
constexpr float boundedgain8 = 65536.0f;

std::int32_t boundedshare16(std::int32_t centred, float weight) {
    const float panned = static_cast<float>(centred) * weight;
    return steps::withinrange::of(panned) * sixteenbitscale;
}

// The gain's sum before it is cut to 16 bits.
template <class convert>
std::int32_t scaledsum(std::int32_t side, std::int32_t share, float gain) {
    const float scaledshare = static_cast<float>(share) * gain;
    const float sum = static_cast<float>(low16(side)) + scaledshare;
    return convert::of(sum);
}

bool outside16(std::int32_t v) { return v != low16(v); }

enum class kind { unity, bounded, any };

// Adds one channel's 16-bit shares to the sums of `count` frames. Unity-gain
// sums stay exact in 32 bits and are cut once; under any other gain the sum
// is cut to 16 bits after each channel, and a frame whose sum left 16 bits
// on the way is marked.
template <kind k>
[[gnu::always_inline]] inline void add16(const source& c, std::uint32_t from, std::uint32_t count,
                                         float gain, sums& left, sums& right, marks& wrapped) {
    const std::uint8_t* samples = c.samples + from;
    const std::uint8_t* levels = c.levels + from;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t centred = std::int32_t{samples[i]} - levels[i] / 2;
        if constexpr (k == kind::unity) {
            left[i] += boundedshare16(centred, c.left);
            right[i] += boundedshare16(centred, c.right);
        } else if constexpr (k == kind::bounded) {
            const std::int32_t l =
                scaledsum<steps::withinrange>(left[i], boundedshare16(centred, c.left), gain);
            const std::int32_t r =
                scaledsum<steps::withinrange>(right[i], boundedshare16(centred, c.right), gain);
            wrapped[i] |= static_cast<std::uint8_t>(int{outside16(l)} | int{outside16(r)});
            left[i] = l;
            right[i] = r;
        } else {
            // Any other gain: the value functions, every frame marked.
            left[i] = addscaled(low16(left[i]), share16(centred, c.left), gain);
            right[i] = addscaled(low16(right[i]), share16(centred, c.right), gain);
            wrapped[i] = 1;
        }
    }
}

// The most common case, unity gain and pans within bounds, is compiled a
// second time for processors with 256-bit vector instructions, which add
// twice the frames per instruction with the same results.
void addunity16(const source& c, std::uint32_t from, std::uint32_t count, sums& left, sums& right,
                marks& wrapped) {
    add16<kind::unity>(c, from, count, 1.0f, left, right, wrapped);
}
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void addunity16wide(const source& c, std::uint32_t from,
                                            std::uint32_t count, sums& left, sums& right,
                                            marks& wrapped) {
    add16<kind::unity>(c, from, count, 1.0f, left, right, wrapped);
}
#else
void addunity16wide(const source& c, std::uint32_t from, std::uint32_t count, sums& left,
                    sums& right, marks& wrapped) {
    addunity16(c, from, count, left, right, wrapped);
}
#endif

void addsource16(const source& c, std::uint32_t from, std::uint32_t count, float gain, bool wide,
                 sums& left, sums& right, marks& wrapped) {
    if (gain == 1.0f)
        (wide ? addunity16wide : addunity16)(c, from, count, left, right, wrapped);
    else if (std::abs(gain) <= boundedgain16)
        add16<kind::bounded>(c, from, count, gain, left, right, wrapped);
    else
        add16<kind::any>(c, from, count, gain, left, right, wrapped);
}

// Adds one channel's 8-bit shares; the sums wrap within 8 bits. With unity
// gain every share lies within 0..255; otherwise a frame with a share
// outside that range is marked.
template <kind k>
void add8(const source& c, std::uint32_t from, std::uint32_t count, float gain, sums& left,
          sums& right, marks& wrapped) {
    const std::uint8_t* samples = c.samples + from;
    for (std::uint32_t i = 0; i < count; ++i) {
        if constexpr (k == kind::unity) {
            left[i] += steps::withinrange::of(static_cast<float>(samples[i]) * c.left);
            right[i] += steps::withinrange::of(static_cast<float>(samples[i]) * c.right);
        } else if constexpr (k == kind::bounded) {
            const float l = static_cast<float>(samples[i]) * c.left;
            const float r = static_cast<float>(samples[i]) * c.right;
            const std::int32_t sl = steps::withinrange::of(l * gain);
            const std::int32_t sr = steps::withinrange::of(r * gain);
            wrapped[i] |= static_cast<std::uint8_t>(int{sl != low8(sl)} | int{sr != low8(sr)});
            left[i] += low8(sl);
            right[i] += low8(sr);
        } else {
            left[i] += share8(samples[i], c.left, gain, false);
            right[i] += share8(samples[i], c.right, gain, false);
            wrapped[i] = 1;
        }
    }
}

void addsource8(const source& c, std::uint32_t from, std::uint32_t count, float gain, sums& left,
                sums& right, marks& wrapped) {
    if (gain == 1.0f)
        add8<kind::unity>(c, from, count, gain, left, right, wrapped);
    else if (std::abs(gain) <= boundedgain8)
        add8<kind::bounded>(c, from, count, gain, left, right, wrapped);
    else
        add8<kind::any>(c, from, count, gain, left, right, wrapped);
}

template <bool sixteen>
using value = std::conditional_t<sixteen, std::int16_t, std::uint8_t>;

template <bool sixteen>
value<sixteen> cut(std::int32_t sum) {
    if constexpr (sixteen)
        return low16(sum);
    else
        return low8(sum);
}

// Stores `count` frames of sums into `out`, which has room for `room`
// values from the stretch's first frame on.
template <bool sixteen>
void store(const sums& left, const sums& right, std::uint32_t count, value<sixteen>* out,
           std::uint32_t room) {
    const std::uint32_t whole = std::min(count, room / 2);
    for (std::uint32_t i = 0; i < whole; ++i) {
        out[2 * i] = cut<sixteen>(left[i]);
        out[2 * i + 1] = cut<sixteen>(right[i]);
    }
    // An odd last value has room for the left side only.
    if (whole < count && room % 2 == 1) out[2 * whole] = cut<sixteen>(left[whole]);
}

// Whether a sum lies outside the values of the width, where storing it
// wraps it.
template <bool sixteen>
bool outsidewidth(std::int32_t v) {
    if constexpr (sixteen)
        return static_cast<std::uint32_t>(v) + 32768u > 65535u;
    else
        return static_cast<std::uint32_t>(v) > 255u;
}

// Stores `whole` frames of sums into `out` and returns how many of the
// values lie outside the width, leaving out marked frames (`withmarks`) and
// telling in `anymarked` whether there are any. Without marks the stores
// and the count are two loops, each of which vectorises on its own.
template <bool sixteen, bool withmarks>
std::uint32_t storepairs(const sums& left, const sums& right, const marks& wrapped,
                         std::uint32_t whole, value<sixteen>* out, std::uint8_t& anymarked) {
    std::uint32_t wraps = 0;
    std::uint8_t any = 0;
    if constexpr (withmarks) {
        for (std::uint32_t i = 0; i < whole; ++i) {
            out[2 * i] = cut<sixteen>(left[i]);
            out[2 * i + 1] = cut<sixteen>(right[i]);
            const std::uint32_t outside =
                std::uint32_t{outsidewidth<sixteen>(left[i])} + outsidewidth<sixteen>(right[i]);
            wraps += wrapped[i] == 0 ? outside : 0;
            any |= wrapped[i];
        }
    } else {
        for (std::uint32_t i = 0; i < whole; ++i) {
            out[2 * i] = cut<sixteen>(left[i]);
            out[2 * i + 1] = cut<sixteen>(right[i]);
        }
        for (std::uint32_t i = 0; i < whole; ++i)
            wraps +=
                std::uint32_t{outsidewidth<sixteen>(left[i])} + outsidewidth<sixteen>(right[i]);
    }
    anymarked = any;
    return wraps;
}

// Stores a stretch's sums as `store` does and returns how many stored values
// wrapped. An unmarked frame's sums wrapped exactly when they lie outside
// the width, which one pass over the frames counts along with the stores; a
// marked frame's wide sums are then worked out afresh from the heard
// channels.
template <bool sixteen>
std::uint64_t storecounting(const source* sources, int channels, std::uint32_t from,
                            std::uint32_t count, float gain, const sums& left, const sums& right,
                            const marks& wrapped, value<sixteen>* out, std::uint32_t room) {
    // At unity gain a 16-bit sum never wraps: each channel's share is its
    // centred sample (-127..255) panned by a weight within 0..1, times 32,
    // so the sum of at most maxchannels shares lies within -16256..32640.
    static_assert(maxchannels * 255 * sixteenbitscale <= 32767 &&
                  maxchannels * -127 * sixteenbitscale >= -32768);
    if (sixteen && gain == 1.0f) {
        store<sixteen>(left, right, count, out, room);
        return 0;
    }
    const std::uint32_t whole = std::min(count, room / 2);
    std::uint8_t anymarked = 0;
    std::uint32_t wraps = 0;
    // Unity gain marks no frame (and leaves the marks unset).
    const bool marking = gain != 1.0f;
    if (marking)
        wraps = storepairs<sixteen, true>(left, right, wrapped, whole, out, anymarked);
    else
        wraps = storepairs<sixteen, false>(left, right, wrapped, whole, out, anymarked);
    // An odd last value has room for the left side only.
    const std::uint32_t stored = whole < count && room % 2 == 1 ? whole + 1 : whole;
    if (stored > whole) {
        out[2 * whole] = cut<sixteen>(left[whole]);
        const bool marked = marking && wrapped[whole] != 0;
        wraps += !marked && outsidewidth<sixteen>(left[whole]);
        anymarked |= static_cast<std::uint8_t>(marked);
    }
    if (anymarked == 0) return wraps;
    for (std::uint32_t i = 0; i < stored; ++i) {
        if (wrapped[i] == 0) continue;
        const bool hasright = i < whole;
        widesum l(gain, sixteen);
        widesum r(gain, sixteen);
        for (int k = 0; k < channels; ++k) {
            const source& c = sources[k];
            if (!c.heard) continue;
            const std::uint8_t sample = c.samples[from + i];
            if constexpr (sixteen) {
                const std::int32_t centred = std::int32_t{sample} - c.levels[from + i] / 2;
                l.add16(centred, c.left);
                r.add16(centred, c.right);
            } else {
                l.add8(sample, c.left);
                r.add8(sample, c.right);
            }
        }
        wraps += l.wraps(cut<sixteen>(left[i])) + (hasright && r.wraps(cut<sixteen>(right[i])));
    }
    return wraps;
}

template <bool sixteen>
std::uint64_t mixsources(const source* sources, int channels, std::uint32_t count, float gain,
                         bool wide, value<sixteen>* values, std::uint32_t room) {
    auto add = [&](const source& c, std::uint32_t from, std::uint32_t n, sums& l, sums& r,
                   marks& w) {
        if constexpr (sixteen)
            addsource16(c, from, n, gain, wide, l, r, w);
        else
            addsource8(c, from, n, gain, l, r, w);
    };
    std::uint64_t wraps = 0;
    sums left;
    sums right;
    marks wrapped;
    for (std::uint32_t from = 0; from < count; from += stretch) {
        const std::uint32_t n = std::min(stretch, count - from);
        const std::uint32_t roomhere = room - std::min(room, 2 * from);
        std::fill_n(left.begin(), n, 0);
        std::fill_n(right.begin(), n, 0);
        if (gain != 1.0f) std::fill_n(wrapped.begin(), n, 0);
        for (int k = 0; k < channels; ++k)
            if (sources[k].heard) add(sources[k], from, n, left, right, wrapped);
        wraps += storecounting<sixteen>(sources, channels, from, n, gain, left, right, wrapped,
                                        values + 2 * std::size_t{from}, roomhere);

        // Each stem: its channel alone, whether heard in the mix or not.
        for (int k = 0; k < channels; ++k) {
            if (sources[k].stem == nullptr) continue;
            std::fill_n(left.begin(), n, 0);
            std::fill_n(right.begin(), n, 0);
            add(sources[k], from, n, left, right, wrapped);
            auto* stem = static_cast<value<sixteen>*>(sources[k].stem);
            store<sixteen>(left, right, n, stem + 2 * std::size_t{from}, roomhere);
        }
    }
    return wraps;
}

// The float output's scale: a 16-bit value v is the float v / 32768.
constexpr float floatscale = 32768.0f;

// Adds one channel's 16-bit shares to int32 sums that are never cut to 16
// bits: unity-gain sums are exact, and under a bounded gain every running
// sum stays within 32 bits (at most maxchannels shares of 255 * 32 * 1024).
void addwide16(const source& c, std::uint32_t from, std::uint32_t count, float gain, bool wide,
               sums& left, sums& right, marks& unused) {
    static_assert(maxchannels * 255.0 * sixteenbitscale * boundedgain16 < 2147483647.0);
    if (gain == 1.0f) {
        (wide ? addunity16wide : addunity16)(c, from, count, left, right, unused);
        return;
    }
    const std::uint8_t* samples = c.samples + from;
    const std::uint8_t* levels = c.levels + from;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t centred = std::int32_t{samples[i]} - levels[i] / 2;
        const float l = static_cast<float>(boundedshare16(centred, c.left)) * gain;
        const float r = static_cast<float>(boundedshare16(centred, c.right)) * gain;
        left[i] = steps::withinrange::of(static_cast<float>(left[i]) + l);
        right[i] = steps::withinrange::of(static_cast<float>(right[i]) + r);
    }
}

void storefloats(const sums& left, const sums& right, std::uint32_t count, float* out,
                 std::uint32_t room) {
    const std::uint32_t whole = std::min(count, room / 2);
    for (std::uint32_t i = 0; i < whole; ++i) {
        out[2 * i] = static_cast<float>(left[i]) / floatscale;
        out[2 * i + 1] = static_cast<float>(right[i]) / floatscale;
    }
    if (whole < count && room % 2 == 1)
        out[2 * whole] = static_cast<float>(left[whole]) / floatscale;
}

// Gains beyond the bounded ones take sums past 32 bits: frame by frame in
// 64 bits, as the wrap count works them out.
void mixwideframes(const source* sources, int channels, std::uint32_t from, std::uint32_t count,
                   float gain, float* out, std::uint32_t room) {
    for (std::uint32_t i = 0; i < count && 2 * i < room; ++i) {
        widesum l(gain, true);
        widesum r(gain, true);
        for (int k = 0; k < channels; ++k) {
            const source& c = sources[k];
            const std::int32_t centred = std::int32_t{c.samples[from + i]} - c.levels[from + i] / 2;
            l.add16(centred, c.left);
            r.add16(centred, c.right);
        }
        out[2 * i] = static_cast<float>(l.value()) / floatscale;
        if (2 * i + 1 < room) out[2 * i + 1] = static_cast<float>(r.value()) / floatscale;
    }
}

}  // namespace

void mixf(const source* sources, int channels, std::uint32_t count, float gain, bool wide,
          float* values, std::uint32_t room) {
    const bool bounded = std::abs(gain) <= boundedgain16;
    std::array<source, maxchannels> heard{};
    int heardcount = 0;
    for (int k = 0; k < channels; ++k)
        if (sources[k].heard) heard[heardcount++] = sources[k];
    sums left;
    sums right;
    marks unused;
    for (std::uint32_t from = 0; from < count; from += stretch) {
        const std::uint32_t n = std::min(stretch, count - from);
        const std::uint32_t roomhere = room - std::min(room, 2 * from);
        float* out = values + 2 * std::size_t{from};
        if (bounded) {
            std::fill_n(left.begin(), n, 0);
            std::fill_n(right.begin(), n, 0);
            for (int k = 0; k < heardcount; ++k)
                addwide16(heard[k], from, n, gain, wide, left, right, unused);
            storefloats(left, right, n, out, roomhere);
        } else {
            mixwideframes(heard.data(), heardcount, from, n, gain, out, roomhere);
        }
        // Each stem: its channel alone, whether heard in the mix or not.
        for (int k = 0; k < channels; ++k) {
            if (sources[k].stem == nullptr) continue;
            float* stem = static_cast<float*>(sources[k].stem) + 2 * std::size_t{from};
            if (bounded) {
                std::fill_n(left.begin(), n, 0);
                std::fill_n(right.begin(), n, 0);
                addwide16(sources[k], from, n, gain, wide, left, right, unused);
                storefloats(left, right, n, stem, roomhere);
            } else {
                mixwideframes(&sources[k], 1, from, n, gain, stem, roomhere);
            }
        }
    }
}

std::uint64_t mix16(const source* sources, int channels, std::uint32_t count, float gain, bool wide,
                    std::int16_t* values, std::uint32_t room) {
    return mixsources<true>(sources, channels, count, gain, wide, values, room);
}

std::uint64_t mix8(const source* sources, int channels, std::uint32_t count, float gain,
                   std::uint8_t* values, std::uint32_t room) {
    return mixsources<false>(sources, channels, count, gain, false, values, room);
}

bool haswidevectors() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace mixing
