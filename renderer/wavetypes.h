// The wave types of channels.txt: for each, the generator that voices it,
// whether that generator keeps its cycle's shape in a table, whether it
// draws from the tune's random sequence, in which frames it stores its
// level, and its name. The loader, the survey, the frame renderer, ring
// modulation and the C API all read this one table. A wave type without an
// entry (a negative one) has no generator: its channel is silent.
#pragma once

#include <array>
#include <cstdint>

#include "include/libwavelark.h"
#include "renderer/wavelark.h"

namespace waves {

// Where a generator stores the channel's level. Ring modulation needs to
// know: a channel keeps the level of its last stored frame where its
// generator stores none.
enum class levelstore {
    everyframe,  // every frame it renders
    highframes,  // only its high frames (the pulse), marking them in `high`
};

// Runs a channel's generator through `count` frames of one event: samples
// and the level after each frame go to `samples` and `levels`, and a
// generator that stores its level in some frames only marks those 1 in
// `high` (when not null), the others 0.
using spangenerator = void (*)(wavelark::notespec& note, steps::phasecache* cache,
                               steps::randomsequence& randoms, std::uint8_t* samples,
                               std::uint8_t* levels, frames count, std::uint8_t* high);

struct wavetype {
    const char* name;
    spangenerator generate;
    // Keeps its cycle's shape in a table (steps::phasecache): the table is
    // taken when the tune is opened, so that rendering never allocates.
    bool shaped;
    // Draws from the tune's one random sequence: such channels run through a
    // span together, drawing in channel order in each frame.
    bool drawsnoise;
    levelstore level;
};

// Wave types 0 to WAVELARK_WAVE_TYPES - 1, by number.
extern const std::array<wavetype, WAVELARK_WAVE_TYPES> table;

// What the loader puts in place of a wave type above the table, with its
// warning.
inline constexpr std::int32_t substitute = 0;

// The entry of a wave type, or null for one that is silent (a negative one).
inline const wavetype* of(std::int32_t type) {
    return type >= 0 && type < static_cast<std::int32_t>(table.size())
               ? &table[static_cast<std::size_t>(type)]
               : nullptr;
}

// What plays a wave type as channels.txt gives it: a type above the table
// is loaded as the substitute.
inline const wavetype* played(std::int32_t type) {
    return of(type >= static_cast<std::int32_t>(table.size()) ? substitute : type);
}

}  // namespace waves
