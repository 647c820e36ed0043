#pragma once

#include <cstdint>

#include "core/Factory.h"
#include "effects/Node.h"

namespace EFX {

// The root of the timeline: its interval gives the show's first and last beat,
// its integer variable "BPM" (60 when new) the tempo. Both hooks do nothing.
class Track : public virtual Node {
public:
    static constexpr int32_t kDefaultBPM = 60;

    Track();

    void initialize() override {}
    void deinitialize() override {}

    // The base value of "BPM" (an envelope on it is not applied); 60 when the
    // value is 0 or less or "BPM" is not an integer variable, as a stored one
    // may be. The stored variable stays as it was read.
    int32_t getBPM() const;
    // Values of 0 or less are ignored. A "BPM" of another kind is replaced by an
    // integer variable with the same description and flags.
    void setBPM(int32_t bpm);
};

CORE_CREATOR(Track);

// A group of layers: everything below it is live only inside its interval.
// Named "Sequence" until a record is read into it. Both hooks do nothing.
class Sequence : public Node {
public:
    Sequence();

    void initialize() override {}
    void deinitialize() override {}
};

CORE_CREATOR(Sequence);

} // namespace EFX
