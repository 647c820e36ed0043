// The player on its own window: start-up from small packages on the music's fake
// clock, the loading bar, the log, Escape and the shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"
#include "core/VQCFormat.h"
#include "effects/Classes.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "math/Perlin.h"
#include "math/SpectrumFunctions.h"
#include "platform/AudioDevice.h"
#include "player/Music.h"
#include "player/Player.h"
#include "render/Classes.h"
#include "render/FontLibrary.h"
#include "render/FontResource.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"
#include "scene/Classes.h"
#include "scene/MeshLibrary.h"
#include "scene/SceneLibrary.h"
#include "tests/support/Audio.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kRate = 8000;
// Read from the system's fonts, so the tests that use it need DejaVu installed at this path.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// At the player's starting 60 BPM the length in beats equals the seconds given here; a track with
// another tempo scales it.
Core::Ref<Core::Resource> music(const std::string& name, int seconds) {
    Core::Ref<Core::Resource> r(new Core::Resource);
    r->setName(name);
    r->setData(
        TestSupport::encodeOgg(TestSupport::sine(440.0, 0.5f, kRate, 1, size_t(kRate) * seconds), kRate, 1));
    return r;
}

// Built as a FontResource, not a plain Resource, so that the player can take its font from the
// package.
Core::Ref<Core::Resource> font() {
    Core::Ref<Rend::FontResource> r(new Rend::FontResource);
    r->setName("DejaVuSans.ttf");
    r->setData(TestSupport::readFile(kDejaVuSans));
    return r;
}

// Begin and end are in beats, so the tempo decides how many seconds the track covers.
Core::Ref<Core::Resource> track(float begin, float end, int bpm) {
    Core::Ref<EFX::Track> t(new EFX::Track);
    t->setInterval(EFX::Interval(begin, end));
    t->setBPM(bpm);
    return Core::Ref<Core::Resource>(new EFX::TrackResource(t));
}

// Writes a package as the production's tools would, then leaves the process as a
// fresh one finds it.
void writePackage(const std::string& fileName, const std::vector<Core::Ref<Core::Resource>>& resources) {
    Core::registerClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
    Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
    for (const auto& r : resources)
        package->addResource(r);
    package->save(fileName);
    // Takes the registrations above with it. A player that failed to register its own classes
    // would otherwise go unnoticed, living on the ones made here.
    Core::Factory::destroyInstance();
}

// The player in a 640 x 480 window, watched at each step.
class WatchedPlayer : public Player {
public:
    // The callback answers in place of the launcher: it fills in the window settings and reports
    // that the run should go ahead.
    WatchedPlayer()
        : Player([](LauncherSettings& s) {
              s.width = 640;
              s.height = 480;
              s.windowed = 1;
              s.alwaysOnTop = 0;
              return int(kLauncherRun);
          }) {}

    static constexpr int kFrameLimit = 100; // a run that would never end fails instead

    std::function<void()> afterInit;
    // Gets the frame number counted from 1, before the player's own update, so a clock moved here
    // already counts for that update.
    std::function<void(int frame)> beforeUpdate;
    std::function<void()> beforeBar; // each loading-bar frame, before it is read
    bool initDone = false;
    int frames = 0;
    bool frameLimitReached = false;
    std::vector<float> times; // the time each update handed on
    float musicLength = 0;
    float trackEnd = 0;
    GLuint fontTexture = 0;
    // Starts as true so that a run which does not reach onExit fails the check instead of passing
    // it.
    bool fontTextureAfterExit = true;
    std::vector<uint32_t> barPixels; // at (200, 240) in each frame presented during start-up

    void onInit() override {
        Player::onInit();
        initDone = true;
        // Copied now because the exit lets go of the music, the track and the font, while the
        // tests look at these after the run.
        musicLength = Music::getLength();
        if (getTrack())
            trackEnd = getTrack()->getInterval().getEnd();
        if (getFont())
            fontTexture = getFont()->getTexture('A');
        if (afterInit)
            afterInit();
    }
    void update(float time) override {
        ++frames;
        if (beforeUpdate)
            beforeUpdate(frames);
        Player::update(time);
        // Read after the base update, so the list holds the time that this frame really used,
        // including the one that ends the run.
        times.push_back(getAnimationTime());
        // The base update may have closed the window already; without a window there is nothing
        // left to stop.
        if (frames >= kFrameLimit && getWindow()) {
            frameLimitReached = true;
            close();
        }
    }
    void swapBuffers() override {
        // initDone is set once Player::onInit has returned, so frames presented before that are
        // the loading bar's.
        if (!initDone) {
            if (beforeBar)
                beforeBar();
            uint8_t p[4] = {};
            // Read before the swap, since the back buffer's contents are undefined after it.
            glReadBuffer(GL_BACK);
            glReadPixels(200, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            // Packed as RGBA with red on top: opaque black reads 0x000000ff and opaque white
            // 0xffffffff. x = 200 is left of the window's middle, so a half-full bar covers it.
            barPixels.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
        Player::swapBuffers();
    }
    void onExit() override {
        // The base goes first, so the check below sees whether its clean-up deleted the texture.
        Player::onExit();
        // The context is still current here.
        fontTextureAfterExit = fontTexture != 0 && glIsTexture(fontTexture);
    }
};

class PlayerRun : public ::testing::Test {
protected:
    // Chooses the device but leaves Music::init to the player, whose own start-up is under test.
    void SetUp() override { Platform::forceNoSoundDevice(m_clock.clock()); }
    // The music's clock moves on by this much before every update but the first.
    std::function<void(int)> advanceEachFrame(double seconds) {
        return [this, seconds](int frame) {
            if (frame > 1)
                m_clock.advance(seconds);
        };
    }
    TestSupport::FakeClock m_clock;
};

TEST_F(PlayerRun, StartsBehindTheBarLogsAndShutsEverythingDown) {
    writePackage("demo.vqz", {font(), music("theme.ogg", 2)});
    WatchedPlayer player;
    player.run();

    EXPECT_FLOAT_EQ(player.musicLength, 2.0f);
    EXPECT_NE(player.fontTexture, 0u) << "the package's font is the player's";
    // Two entries: the bar at 0, then at one half (its end at x = 320).
    EXPECT_EQ(player.barPixels, (std::vector<uint32_t>{0x000000ff, 0xffffffff}));
    // Without a timeline the run ends in its first frame.
    EXPECT_EQ(player.frames, 1);

    // "TESTING", then the section with its four lines one tab in.
    const std::string log = TestSupport::readFile("log.txt");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const auto testing = std::find(lines.begin(), lines.end(), "TESTING");
    // If "TESTING" is missing, find returns the end and the difference is 0. Seven lines are that
    // one plus the six indexed in the loop, so the check also keeps the loop in range.
    ASSERT_GE(lines.end() - testing, 7) << log;
    const char* prefixes[] = {"[ OPENGL ]",     "\trenderer  : ",    "\tvendor    : ",
                              "\tversion   : ", "\textensions: GL_", "[ OPENGL ]"};
    // rfind with position 0 can match at the start alone, so this tests for a prefix; the rest of
    // the line depends on the driver.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(testing[i + 1].rfind(prefixes[i], 0), 0u) << testing[i + 1];
    EXPECT_NE(log.find("resource DejaVuSans.ttf added"), std::string::npos);
    EXPECT_NE(log.find("resource theme.ogg added"), std::string::npos);

    // The exit hook let go of everything start-up made, the font's textures while
    // the context still existed.
    EXPECT_FALSE(player.fontTextureAfterExit);
    EXPECT_FALSE(player.getFont());
    // existingInstance reports without creating, so asking does not bring back what the exit
    // destroyed.
    EXPECT_EQ(Core::Factory::existingInstance(), nullptr);
    EXPECT_EQ(Core::Log::existingInstance(), nullptr);
    EXPECT_EQ(Rend::FontLibrary::existingInstance(), nullptr);
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
    EXPECT_EQ(Rend::ShaderLibrary::existingInstance(), nullptr);
    EXPECT_EQ(Img::ImageManager::existingInstance(), nullptr);
    EXPECT_EQ(Math::Perlin::existingInstance(), nullptr);
    EXPECT_EQ(SG::MeshLibrary::existingInstance(), nullptr);
    EXPECT_EQ(SG::SceneLibrary::existingInstance(), nullptr);
    // One beat is the length the module gives without music.
    EXPECT_EQ(Music::getLength(), 1.0f) << "the music is let go";
}

TEST_F(PlayerRun, ThePlainPackageIsReadWhenItIsThere) {
    struct Case {
        const char* name;
        bool plain;
        float length;
    };
    for (const Case c : {Case{"both", true, 2.0f}, Case{"compressed only", false, 3.0f}}) {
        SCOPED_TRACE(c.name);
        // The second case must not find the plain package of the first. Removing a file that does
        // not exist is no error.
        std::filesystem::remove("demo.vqc");
        if (c.plain)
            writePackage("demo.vqc", {music("plain.ogg", 2)});
        // Present in both cases, so a length of 2 in the first shows that the plain package was
        // preferred and not merely the one available.
        writePackage("demo.vqz", {music("compressed.ogg", 3)});
        WatchedPlayer player;
        player.run();
        EXPECT_FLOAT_EQ(player.musicLength, c.length);
    }
}

TEST_F(PlayerRun, ReleasingEscapeEndsTheRun) {
    writePackage("demo.vqz", {});
    WatchedPlayer player;
    player.afterInit = [&] {
        player.onKeyDown(27);
        EXPECT_NE(player.getWindow(), nullptr) << "pressing alone";
        player.onKeyUp('a');
        player.onKeyUp(13);
        EXPECT_NE(player.getWindow(), nullptr) << "other keys";
        // Closes the window while start-up is still in progress, so the run goes straight to its
        // shutdown and no frame is updated.
        player.onKeyUp(27);
        EXPECT_EQ(player.getWindow(), nullptr) << "releasing Escape";
    };
    player.run();
    EXPECT_TRUE(player.initDone);
    EXPECT_EQ(player.frames, 0);
    EXPECT_EQ(Core::Factory::existingInstance(), nullptr);
}

TEST_F(PlayerRun, EachDrawStartsFromAClearedFrameAndTheDefaultState) {
    writePackage("demo.vqz", {});
    WatchedPlayer player;
    player.afterInit = [&] {
        // What a previous frame may leave behind: a scissored viewport, other clear
        // values and matrices, statistics, no depth writes.
        player.setClearColor(1, 0, 0, 1);
        player.setClearDepthValue(0.25f);
        // Paints the whole window red before the viewport shrinks to 10 x 10, so a pixel outside
        // it shows whether the next clear reached that far.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        player.setViewport(0, 0, 10, 10);
        glMatrixMode(GL_PROJECTION);
        glTranslatef(1, 2, 3);
        glMatrixMode(GL_MODELVIEW);
        glScalef(2, 2, 2);
        // Leaves the texture matrix selected, so the frame has to choose the matrix mode itself
        // before it resets the others.
        glMatrixMode(GL_TEXTURE);
        glDepthMask(GL_FALSE); // the frame's own clear finds it off; the next one finds it on
        player.countObjects(3);
        // Draws one frame directly, outside the run's loop, so that its effects can be read back
        // here.
        player.render();

        uint8_t inside[4] = {}, outside[4] = {};
        // (5, 5) lies in the small viewport and should have become opaque black; (300, 300) lies
        // outside and should still be red.
        glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(300, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
        EXPECT_EQ(inside[0], 0);
        EXPECT_EQ(inside[3], 255);
        // The stored viewport is reset after the clear, so the clear stayed inside it.
        EXPECT_EQ(outside[0], 255) << "a clear outside the last frame's viewport";
        int x, y, w, h;
        player.getViewport(x, y, w, h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
            float m[16];
            glGetFloatv(which, m);
            // In a 4 x 4 matrix the indexes 0, 5, 10 and 15 are the diagonal, so this expects the
            // identity in place of the translation and scale set above.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << which << " " << i;
        }
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_TRUE(depthMask);
        EXPECT_EQ(player.getObjectCount(), 0);
        EXPECT_EQ(player.getClearDepthValue(), 1.0f);
    };
    player.run();
    EXPECT_TRUE(player.initDone);
}

TEST_F(PlayerRun, TrackThatOutlastsTheMusicEndsJustBeforeTheMusicDoes) {
    // A minute at 120 BPM: 120 beats.
    const Core::Ref<Core::Resource> song = music("song.ogg", 60);
    Music::setBPM(120);
    ASSERT_TRUE(Music::load(song));
    // Measured with the same bytes and tempo that the player will use, so the exact comparisons
    // below do not depend on rounding to 120.
    const float length = Music::getLength();
    // Lets the measured music go, so the length seen later comes from the player's own loading.
    Music::reset();
    ASSERT_NEAR(length, 120.0f, 1e-3f);

    struct Case {
        const char* name;
        float end;
        float shownEnd;
    };
    // A track that ends after the music is cut to 0.01 beat before the music's end, here from 200
    // to about 119.99. One that ends exactly with it keeps its end, so the cut applies to strictly
    // longer tracks.
    const Case cases[] = {
        {"beyond the music", 200.0f, static_cast<float>(double(length) - 0.01)},
        {"exactly at the music's end", length, length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePackage("demo.vqz", {song, track(0.0f, c.end, 120)});
        WatchedPlayer player;
        player.beforeUpdate = advanceEachFrame(10.0); // 20 beats a frame
        player.run();
        EXPECT_FLOAT_EQ(player.musicLength, length);
        EXPECT_EQ(player.trackEnd, c.shownEnd);
        // The music's clock holds its end, which reaches the track's end either way.
        EXPECT_FALSE(player.frameLimitReached);
        // The first update sees 0 and six steps of 20 beats reach 120, which makes seven.
        ASSERT_EQ(player.times.size(), 7u);
        EXPECT_EQ(player.times[0], 0.0f);
        EXPECT_FLOAT_EQ(player.times[1], 20.0f);
        EXPECT_EQ(player.times.back(), length);
    }
}

TEST_F(PlayerRun, TrackBeginningLaterStartsTheMusicAtItsFirstBeat) {
    writePackage("demo.vqz", {music("song.ogg", 60), track(16.0f, 40.0f, 120)});
    WatchedPlayer player;
    // 5 s at 120 BPM are 10 beats, so the updates see 16, 26, 36 and 46. 36 is still inside the
    // track, and 46 is past its end at 40.
    player.beforeUpdate = advanceEachFrame(5.0); // 10 beats a frame
    player.run();
    ASSERT_EQ(player.times.size(), 4u);
    EXPECT_FLOAT_EQ(player.times[0], 16.0f);
    EXPECT_FLOAT_EQ(player.times[1], 26.0f);
    EXPECT_FLOAT_EQ(player.times[3], 46.0f) << "the first time past the end closes";
}

TEST_F(PlayerRun, WithoutMusicTheTrackEndsOnTheSilentClockBeforeItsOneBeat) {
    writePackage("demo.vqz", {track(0.0f, 200.0f, 60)});
    WatchedPlayer player;
    player.beforeUpdate = advanceEachFrame(0.25);
    player.run();
    // The silent clock is one beat long, so the end of 200 is cut to 0.99.
    EXPECT_EQ(player.trackEnd, static_cast<float>(1.0 - 0.01));
    EXPECT_FALSE(player.frameLimitReached);
    // 0.75 is still short of 0.99; the next step is held at 1.0, which is past it and ends the
    // run. An uncut track could not end, because the clock goes no further.
    EXPECT_THAT(player.times, ::testing::Pointwise(::testing::FloatEq(), {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(PlayerRun, OpensTheSoundDeviceOnTheMainThreadBeforeReadingThePackage) {
    writePackage("demo.vqz", {music("theme.ogg", 2)});
    std::vector<std::thread::id> opens;
    Platform::watchAudioDeviceOpens([&] { opens.push_back(std::this_thread::get_id()); });
    WatchedPlayer player;
    size_t opensAtFirstBar = 0;
    player.beforeBar = [&] {
        // barPixels gets its first entry after this hook, so being empty marks the first bar
        // frame; later ones leave the count alone.
        if (player.barPixels.empty())
            opensAtFirstBar = opens.size();
    };
    player.run();
    // One open for the whole run: playing the music must not open the device again.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0], std::this_thread::get_id()) << "SDL's audio starts on the main thread";
    EXPECT_EQ(opensAtFirstBar, 1u);
}

TEST_F(PlayerRun, SpectrumReadersSeeTheMusicBeingHeard) {
    writePackage("demo.vqz", {music("song.ogg", 60), track(0.0f, 20.0f, 120)});
    WatchedPlayer player;
    int loudest = -1;
    // -1 cannot be a bin's magnitude, so the comparisons fail if the hook does not get as far as
    // frame 3.
    float heard = 0, function = -1, expression = -1;
    player.beforeUpdate = [&](int frame) {
        // 0.5 s at 120 BPM is one beat, so by frame 3 a full update has taken place with the music
        // away from its start.
        if (frame > 1)
            m_clock.advance(0.5);
        if (frame != 3) // the last update refreshed the spectrum with what was heard
            return;
        const float* bins = Music::getFFTData();
        // The loudest bin is looked up instead of assumed, since the tone need not fall on a whole
        // bin.
        loudest = int(std::max_element(bins, bins + Music::kFFTSize) - bins);
        heard = bins[loudest];
        Math::FFTFunction f;
        f.setBin(loudest);
        function = f.evaluate(0);
        Core::SEL sel;
        sel.setSource("fft(" + std::to_string(loudest) + ")");
        expression = sel.evaluate(0);
    };
    player.run();
    ASSERT_GT(loudest, 0);
    EXPECT_GT(heard, 0.0f);
    // Exact equality: the function and the expression must both hand on the stored bin without
    // scaling or smoothing it.
    EXPECT_EQ(function, heard);
    EXPECT_EQ(expression, heard);
}

TEST_F(PlayerRun, TrackEntryThatIsNoTrackResourceIsAnError) {
    // A plain Resource under the track's name: the name leads the player to it, and its type then
    // has to be refused.
    Core::Ref<Core::Resource> impostor(new Core::Resource);
    impostor->setName("track.efx");
    impostor->setData("not a track");
    writePackage("demo.vqz", {impostor});
    WatchedPlayer player;
    // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
    // ADD_FAILURE covers a run that ends normally.
    try {
        player.run();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unable to read track.efx: not an effect track resource");
    }
    EXPECT_FALSE(player.getTrack());
}

} // namespace
