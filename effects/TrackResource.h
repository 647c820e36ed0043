#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "core/StoredCount.h"
#include "effects/Track.h"

namespace EFX {

// The package entry "track.efx": after the resource record come the magic
// "EFX ", the version 16 and the flags 0, then the track as one typed object.
// Its priority puts it after every other kind in a package, so that what the
// timeline names is loaded first. The resource owns its track.
class TrackResource : public Core::Resource {
public:
    static constexpr int32_t kPriority = 100000;
    static constexpr uint8_t kVersion = 16;

    TrackResource();
    explicit TrackResource(const Core::Ref<Track>& track);

    const Core::Ref<Track>& getTrack() const { return m_track; }
    void setTrack(const Core::Ref<Track>& track) { m_track = track; }

    // Renames the resource "track.efx", checks the header ("unable to read
    // effect resource", "unsupported effect resource version", "unsupporte
    // effect resource flags", in that order, after all six bytes are read), reads
    // the track and runs the initialize walk over it. On an error the track held
    // before stays.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<Track> m_track;
    // The track read holds its class's footprint in the content total, as a
    // listed node does; what it builds as it is read it charges itself.
    Core::ReadCharge m_trackCharge;
};

CORE_CREATOR(TrackResource);

} // namespace EFX
