// The track with its tempo, sequences, the track resource "track.efx" and the
// timeline class registration.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Resource.h"
#include "core/Variable.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "math/Envelope.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using EFX::Interval;
using EFX::Track;
using EFX::TrackResource;
using TestSupport::Bytes;
using TestSupport::errorOf;
using TimelineSupport::journal;

// The common resource record: one property, the name and a two-byte block.
Bytes resourceRecord(const std::string& name) {
    // The two u32 values are counts: 1 for the properties that follow, then 2 for the bytes at the
    // end. A change to the block needs its count changed too, or every later field is read from
    // the wrong place.
    return Bytes().u32(1).text("IntegerProperty").text("Loop").i32(1).text(name).u32(2).u8(7).u8(9);
}

// The three flag bytes after the description come before the value; the middle one is what
// reinitializeOwner() reports, as the float variable further down shows by storing a 1 there.
Bytes integerVariable(const std::string& name, const std::string& description, int32_t value) {
    return Bytes().text("IntegerVariable").text(name).text(description).u8(1).u8(0).u8(0).i32(value).u16(0);
}

// "DrawMode" as an effect declares it, selecting the entry at index.
Bytes drawModeVariable(int32_t index) {
    Bytes b = Bytes().text("EnumVariable").text("DrawMode").text("drawing modes").u8(1).u8(0).u8(1);
    // The selected index comes first, then the number of entries, then that many pairs of name and
    // value. Here each value equals its position, so index 5 also selects the value 5.
    b.i32(index).i32(EFX::kDrawModeCount);
    for (int32_t mode = 0; mode < EFX::kDrawModeCount; ++mode)
        b.text(EFX::kDrawModeNames[mode]).i32(mode);
    return b.u16(0);
}

// Track "Demo" (0, 16) at 120 beats per minute, holding the sequence "Intro"
// (0, 4) with the effect "Fade" (1, 3) in mode "multiply".
Bytes trackRecord(const Bytes& bpm) {
    // A timeline node is stored as class, name, child count, children, variable count, variables,
    // begin and end. The effect therefore has a 0 for its children and a 1 for its draw mode,
    // while the sequence below has a 1 before the effect and a 0 after it.
    const Bytes fade =
        Bytes().text("Probe").text("Fade").u32(0).u32(1).bytes(drawModeVariable(5)).f32(1).f32(3);
    const Bytes intro = Bytes().text("Sequence").text("Intro").u32(1).bytes(fade).u32(0).f32(0).f32(4);
    return Bytes().text("Track").text("Demo").u32(1).bytes(intro).u32(1).bytes(bpm).f32(0).f32(16);
}

// Every byte that the reader checks can be varied, apart from the fixed letters, so that one
// helper gives both the valid header (' ', 16, 0) and the broken ones.
std::string header(uint8_t m3, uint8_t version, uint8_t flags) {
    return Bytes().u8('E').u8('F').u8('X').u8(m3).u8(version).u8(flags);
}

const std::string kResource = Bytes()
                                  .text("TrackResource")
                                  .bytes(resourceRecord("track.efx"))
                                  .bytes(header(' ', 16, 0))
                                  .bytes(trackRecord(integerVariable("BPM", "Beats per minute", 120)));

// writeObject puts the class name before the object's own data, so the result compares with
// records that begin with a class name. Calling write() on the object directly leaves that name
// out.
std::string written(const Ref<Core::Streamable>& object) {
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

class TrackTest : public ::testing::Test {
protected:
    // The journal is shared by all tests in the program, so it is emptied first; entries left from
    // an earlier test would break the exact comparison of its contents.
    void SetUp() override {
        journal().clear();
        TimelineSupport::registerAll();
    }
};

TEST_F(TrackTest, ResourceReadsThroughTheFactoryAndWritesBackByteForByte) {
    std::istringstream in(kResource);
    const Ref<Core::Resource> resource = Core::readObject<Core::Resource>(in);
    const auto* trackResource = dynamic_cast<TrackResource*>(resource.get());
    ASSERT_NE(trackResource, nullptr);
    EXPECT_EQ(resource->getName(), "track.efx");
    EXPECT_EQ(resource->getPriority(), 100000);
    EXPECT_EQ(resource->getBytes(), "\x07\x09");

    const Ref<Track> track = trackResource->getTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getName(), "Demo");
    EXPECT_EQ(track->getBPM(), 120);
    EXPECT_EQ(track->getInterval(), Interval(0, 16));
    // The search starts at the track and reaches the effect two levels down, inside the sequence,
    // which the parent's name then confirms.
    const Ref<Core::Node> fade = track->find("Fade");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->getParent()->getName(), "Intro");
    // Reading ran the initialize walk once: the effect copied its mode.
    EXPECT_EQ(journal(), (TimelineSupport::Journal{"init Fade mode 5"}));

    EXPECT_EQ(written(resource), kResource);
}

TEST_F(TrackTest, ResourceHeaderErrorsAndStoredName) {
    // The second case has both a wrong version and wrong flags and expects the version error,
    // which fixes the order of the checks. The last one has a valid header followed by an object
    // of another class.
    struct Case {
        std::string header;
        const char* error;
    };
    const Case cases[] = {
        {header('\0', 16, 0), "unable to read effect resource"},
        {header(' ', 17, 1), "unsupported effect resource version"},
        {header(' ', 16, 1), "unsupporte effect resource flags"},
        {"EFX", "unable to read effect resource"},
        {header(' ', 16, 0) + Bytes().text("Sequence").text("S").u32(0).u32(0).f32(0).f32(1).s,
         "unable to read class EFX::Track but found class EFX::Sequence"},
    };
    for (const Case& c : cases) {
        // Each case starts with a resource that already holds a track, so a failed read that
        // cleared or replaced it would show. The name is expected to be "track.efx" even though
        // the record read before the error stored another.
        const Ref<Track> held(new Track);
        const Ref<TrackResource> resource(new TrackResource(held));
        std::istringstream in(resourceRecord("other name").s + c.header);
        EXPECT_EQ(errorOf([&] { resource->read(in); }), c.error);
        EXPECT_EQ(resource->getName(), "track.efx");
        EXPECT_EQ(resource->getTrack(), held) << c.error << ": the track held before stays";
    }

    // Another stored name is accepted and replaced.
    const std::string track = trackRecord(integerVariable("BPM", "Beats per minute", 90));
    const Ref<TrackResource> resource(new TrackResource);
    std::istringstream in(resourceRecord("demo/other.efx").s + header(' ', 16, 0) + track);
    resource->read(in);
    EXPECT_EQ(resource->getName(), "track.efx");
    EXPECT_EQ(resource->getTrack()->getBPM(), 90);
    std::ostringstream out;
    // write() is called directly, so the expected text starts at the resource record without the
    // class name. It carries "track.efx" in place of the stored "demo/other.efx", while the
    // track's bytes are unchanged.
    resource->write(out);
    EXPECT_EQ(out.str(), resourceRecord("track.efx").s + header(' ', 16, 0) + track);
}

TEST_F(TrackTest, ResourceIsTheTracksOnlyHolder) {
    std::istringstream in(kResource);
    Ref<Core::Resource> resource = Core::readObject<Core::Resource>(in);
    const auto* trackResource = dynamic_cast<TrackResource*>(resource.get());
    // The count is read without keeping a Ref in the test, as a local Ref to the track would raise
    // it to 2.
    EXPECT_EQ(trackResource->getTrack()->getRefCount(), 1);
    // This drops the last reference to the resource, so the raw pointer trackResource dangles from
    // here on and must not be used below.
    resource = nullptr;
    EXPECT_EQ(TimelineSupport::Alive::count, 0) << "releasing the resource freed the timeline";
}

TEST_F(TrackTest, TempoIsTheBaseValueOfAPositiveIntegerBPM) {
    const Ref<Track> track(new Track);
    const auto* bpm = dynamic_cast<const Core::IntegerVariable*>(track->findVariable("BPM"));
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->getDescription(), "Beats per minute");
    EXPECT_EQ(bpm->flagA(), 1);
    EXPECT_EQ(bpm->reinitializeOwner(), 0);
    EXPECT_EQ(bpm->flagC(), 0);
    EXPECT_EQ(track->getBPM(), 60);
    track->setBPM(120);
    EXPECT_EQ(track->getBPM(), 120);
    // Zero and negative tempos are ignored rather than clamped or stored: the 120 set before is
    // still there after both calls.
    track->setBPM(0);
    track->setBPM(-5);
    EXPECT_EQ(track->getBPM(), 120);

    // An envelope on "BPM" does not change the base value.
    Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->addKey(Math::makeLinearKey(200, 0));
    dynamic_cast<Core::IntegerVariable*>(track->findVariable("BPM"))->setEnvelope(envelope);
    EXPECT_EQ(track->getBPM(), 120);
}

TEST_F(TrackTest, StoredBPMThatGivesNoTempoCountsAs60AndIsWrittenBackAsRead) {
    // The value 90 would be a usable tempo, but the variable's type decides: a float "BPM" counts
    // as 60. The middle flag is 1 here, unlike in integerVariable, so that the later check can
    // tell a kept flag from a default one.
    const Bytes floatBPM =
        Bytes().text("FloatVariable").text("BPM").text("tempo").u8(1).u8(1).u8(0).f32(90).u16(0);
    const Bytes cases[] = {floatBPM, integerVariable("BPM", "Beats per minute", 0),
                           integerVariable("BPM", "Beats per minute", -3)};
    for (const Bytes& bpm : cases) {
        const std::string record = trackRecord(bpm);
        std::istringstream in(record);
        const Ref<Track> track = Core::readObject<Track>(in);
        EXPECT_EQ(track->getBPM(), 60);
        // The fallback to 60 must not leak into the stored variable, or loading and saving a file
        // would change it.
        EXPECT_EQ(written(track), record);
    }

    // setBPM makes it an integer variable again, keeping description and flags.
    std::istringstream in(trackRecord(floatBPM));
    const Ref<Track> track = Core::readObject<Track>(in);
    track->setBPM(100);
    EXPECT_EQ(track->getBPM(), 100);
    // The variable is looked up only after setBPM, because the float variable has given way to an
    // integer one and a pointer taken earlier could be stale.
    const Core::Variable* bpm = track->findVariable("BPM");
    EXPECT_EQ(bpm->getDescription(), "tempo");
    EXPECT_EQ(bpm->reinitializeOwner(), 1);
    EXPECT_EQ(bpm->getOwner(), static_cast<Core::Node*>(track.get()));
}

TEST_F(TrackTest, RegisteredTimelineClasses) {
    Core::Factory& factory = Core::Factory::instance();
    const Ref<Core::Streamable> sequence = factory.create("Sequence");
    ASSERT_TRUE(dynamic_cast<EFX::Sequence*>(sequence.get()));
    EXPECT_EQ(dynamic_cast<EFX::Sequence*>(sequence.get())->getName(), "Sequence");
    EXPECT_TRUE(dynamic_cast<Track*>(factory.create("Track").get()));
    const Ref<Core::Streamable> resource = factory.create("TrackResource");
    ASSERT_TRUE(dynamic_cast<TrackResource*>(resource.get()));
    EXPECT_EQ(dynamic_cast<TrackResource*>(resource.get())->getName(), "track.efx");
    // A resource fresh from the factory has its fixed name but no track until one is read, so
    // getTrack() can be empty.
    EXPECT_FALSE(dynamic_cast<TrackResource*>(resource.get())->getTrack());
    // An unregistered name gives an empty reference, not an exception.
    for (const char* unregistered : {"Effect", "Node"})
        EXPECT_FALSE(factory.create(unregistered)) << unregistered;

    // A new sequence takes its class name as its name, hence "Sequence" twice; it has no children,
    // no variables and the interval (0, 0).
    const std::string stored = written(sequence);
    EXPECT_EQ(stored, Bytes().text("Sequence").text("Sequence").u32(0).u32(0).f32(0).f32(0).s);
}

} // namespace
