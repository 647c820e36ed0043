#include "player/Player.h"

#include <GL/glew.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Log.h"
#include "core/Spectrum.h"
#include "effects/TrackResource.h"
#include "math/Perlin.h"
#include "math/Random.h"
#include "player/LauncherDialog.h"
#include "player/Libraries.h"
#include "player/Music.h"
#include "player/ReadProgress.h"
#include "render/FontLibrary.h"

namespace {

constexpr int kEscape = 27;

// Processor time the process has used, in the clock ticks of the runtime the
// productions were made with (1000 per second).
int processClockTicks() {
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<int>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

Player::Player() : Player(showLauncherDialog) {}

Player::Player(const Launcher& launcher) {
    LauncherSettings settings;
    const int result = launcher(settings);
    setSettings(windowSettingsFromLauncher(settings, result));
}

// The members go first (the font, then the track), then the renderer base.
Player::~Player() = default;

void Player::MusicScanner::operator()(const Core::Ref<Core::Resource>& resource) const {
    const std::string& name = resource->getName();
    if (name.find(".mp3") != std::string::npos || name.find(".ogg") != std::string::npos)
        Music::load(resource);
}

void Player::loadMusicFromPackage(const Core::VQCFormat& package, const MusicScanner& scanner) {
    package.forEachResource([&scanner](const Core::Ref<Core::Resource>& resource) { scanner(resource); });
}

void Player::onInit() {
    m_startupTimes.begin = steadySeconds();
    // Before anything is read: expressions and functions read the spectrum
    // while the timeline is initialised.
    Core::setSpectrumSource(Music::getFFTData());
    Libraries::registerClasses();

    Math::seedRandom(processClockTicks());

    // A noise seed of 0 leaves the generator seeded above as it is.
    Math::Perlin::instance().init(0);
    Libraries::init();

    // On this thread, as SDL asks of its subsystems; SDL names no part of
    // opening a device as safe beside the thread that draws.
    m_startupTimes.audioBegin = steadySeconds();
    Music::init();
    m_startupTimes.audioOpened = steadySeconds();
    setClearColor(0, 0, 0, 1);

    Core::Log& log = Core::Log::instance();
    log.write("TESTING");
    log.beginSection("OPENGL");
    log.write("renderer  : " + glString(GL_RENDERER));
    log.write("vendor    : " + glString(GL_VENDOR));
    log.write("version   : " + glString(GL_VERSION));
    log.write("extensions: " + glString(GL_EXTENSIONS));
    log.endSection("OPENGL");

    // Held only here: once start-up is done, what no registry, library or the
    // music clock holds goes with the package.
    Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
    package->setProgressCallbacks(std::make_unique<ReadProgress>(), nullptr);
    Core::Ref<Core::ResourceReaderVQC> reader(new Core::ResourceReaderVQC(package));
    m_startupTimes.readBegin = steadySeconds();
    if (std::ifstream("demo.vqc", std::ios::binary).is_open())
        reader->open("demo.vqc");
    else
        reader->open("demo.vqz");
    m_startupTimes.packageRead = steadySeconds();

    const auto& fonts = Rend::FontLibrary::instance().getFonts();
    if (!fonts.empty())
        m_font = fonts.front();

    loadMusicFromPackage(*package, MusicScanner());
    m_startupTimes.musicLoaded = steadySeconds();

    if (const Core::Ref<Core::Resource> resource = reader->get("track.efx")) {
        const auto* trackResource = dynamic_cast<const EFX::TrackResource*>(resource.get());
        if (!trackResource || !trackResource->getTrack())
            throw std::runtime_error("unable to read track.efx: not an effect track resource");
        m_track = trackResource->getTrack();
        // Every name the timeline uses can be found now that the whole package is in.
        m_track->initializeTree();
        m_startupTimes.trackInitialized = steadySeconds();
        Music::setBPM(m_track->getBPM());
        // The run ends with the track: one that outlasts the music ends just before
        // the music's end, which its clock reaches and holds.
        const double length = Music::getLength();
        EFX::Interval interval = m_track->getInterval();
        if (interval.getEnd() > length) {
            interval.setEnd(static_cast<float>(length - 0.01));
            m_track->setInterval(interval);
        }
    }

    Music::play();
    if (m_track)
        Music::seek(m_track->getInterval().getBegin());
}

void Player::update(float) {
    const float t = Music::getPosition();
    Music::update();
    setAnimationTime(t);
    if (!m_track) {
        close();
        return;
    }
    m_track->update(t);
    if (!(t < m_track->getInterval().getEnd()))
        close();
}

void Player::render() {
    beginTrackFrame();
    // The time is read again: the music went on since the update.
    if (m_track)
        m_track->draw(Rend::Renderer::instance(), Music::getPosition());
    glDepthMask(GL_TRUE);
    resetStatistics();
}

void Player::onKeyUp(int key) {
    if (key == kEscape)
        close();
}

void Player::onResize(int width, int height) {
    glViewport(0, 0, width, height);
}

void Player::onExit() {
    m_track = nullptr;
    // The font's textures and lists go while the context still exists.
    m_font = nullptr;
    Music::shutdown();
    Libraries::destroy();
}
