/*
 * Stores the timeline as a package entry and loads it again: the base record, six header bytes,
 * then the track object. read builds the new track aside and replaces the held one, together with
 * its memory charge, only once the object has been read whole.
 */
#include "effects/TrackResource.h"

#include <cstring>
#include <stdexcept>

namespace EFX {

namespace {
constexpr char kMagic[4] = {'E', 'F', 'X', ' '};
constexpr const char* kName = "track.efx";
} // namespace

TrackResource::TrackResource() {
    setPriority(kPriority);
    setName(kName);
}

TrackResource::TrackResource(const Core::Ref<Track>& track) : TrackResource() {
    m_track = track;
}

void TrackResource::read(std::istream& in) {
    Core::Resource::read(in);
    // Set after the base read, so it overrides whatever name that leaves.
    setName(kName);
    char header[6] = {};
    in.read(header, sizeof header);
    if (!in || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        throw std::runtime_error("unable to read effect resource");
    if (uint8_t(header[4]) != kVersion)
        throw std::runtime_error("unsupported effect resource version");
    if (header[5] != 0)
        throw std::runtime_error("unsupporte effect resource flags");
    // The track held before keeps its charge until a new one is whole.
    Core::ReadCharge fresh;
    int64_t footprint = 0;
    Core::Ref<Track> track = Core::readObject<Track>(in, [&](const Core::Streamable& made) {
        footprint = Core::Factory::instance().footprint(made, sizeof(Track));
        fresh.add(footprint, "effect resource");
    });
    m_track = track;
    // fresh gives up its charge before m_trackCharge takes the same footprint, so the new track is
    // not counted twice.
    fresh.restart();
    m_trackCharge.restart();
    m_trackCharge.add(footprint, "effect resource");
    m_track->initializeTree();
}

void TrackResource::write(std::ostream& out) const {
    Core::Resource::write(out);
    // The order and sizes here must match the six bytes that read checks.
    out.write(kMagic, sizeof kMagic);
    Core::writeUInt8(out, kVersion);
    Core::writeUInt8(out, 0);
    Core::writeObject(out, m_track);
}

} // namespace EFX
