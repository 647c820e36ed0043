// The player's choice of music among the package's entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Resource.h"
#include "core/VQCFormat.h"
#include "player/Music.h"
#include "player/Player.h"
#include "tests/support/Audio.h"

namespace {

constexpr int kRate = 8000;

// Music of a whole number of seconds, so its length in beats at 60 BPM tells
// which entry plays; a package without music reads as one beat.
std::string ogg(int seconds) {
    // The cast comes first so that the product is computed as size_t.
    return TestSupport::encodeOgg(TestSupport::sine(440.0, 0.5f, kRate, 1, size_t(kRate) * seconds), kRate,
                                  1);
}
std::string mp3(int seconds) {
    return TestSupport::encodeMp3(TestSupport::sine(440.0, 0.5f, kRate, 1, size_t(kRate) * seconds), kRate,
                                  1);
}

struct Entry {
    std::string name;
    std::string bytes;
};

TEST(MusicScanner, TheLastEntryWithALowerCaseMusicExtensionAnywhereInItsNamePlays) {
    // Encoded once and shared by the cases. The lengths of 2 and 3 beats differ from each other
    // and from the 1 beat of no music.
    const std::string two = ogg(2), three = ogg(3), twoMp3 = mp3(2), threeMp3 = mp3(3);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        float length;
    };
    // The first two cases hold the same entries in opposite order: the last match wins, so the
    // length changes from 3 to 2. "song.mp3.old" shows that the extension is searched for anywhere
    // in the name, and the upper-case names that case matters.
    const Case cases[] = {
        {"mp3 before ogg", {{"intro.mp3", twoMp3}, {"theme.ogg", three}}, 3.0f},
        {"ogg before mp3", {{"theme.ogg", three}, {"intro.mp3", twoMp3}}, 2.0f},
        {"other entries around it", {{"readme.txt", "text"}, {"theme.ogg", two}, {"font.ttf", "x"}}, 2.0f},
        {"upper-case extensions", {{"loud.MP3", twoMp3}, {"quiet.OGG", three}}, 1.0f},
        {"extension inside the name", {{"song.mp3.old", threeMp3}}, 3.0f},
        {"no music", {{"readme.txt", "text"}}, 1.0f},
        {"empty package", {}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's music; otherwise a package without music could still show the
        // old length.
        Music::reset();
        Core::VQCFormat package;
        for (const Entry& e : c.entries) {
            Core::Ref<Core::Resource> resource(new Core::Resource);
            resource->setName(e.name);
            resource->setData(e.bytes);
            package.addResource(resource);
        }
        // The scanner goes over the entries in the package; the length read afterwards tells which
        // one was loaded.
        Player::loadMusicFromPackage(package, Player::MusicScanner());
        EXPECT_FLOAT_EQ(Music::getLength(), c.length);
    }
}

} // namespace
