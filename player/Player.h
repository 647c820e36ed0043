#pragma once

#include <functional>

#include "core/Ref.h"
#include "core/VQCFormat.h"
#include "effects/Track.h"
#include "player/LauncherSettings.h"
#include "render/ApplicationAdapter.h"
#include "render/Font.h"

// The application: the launcher in its constructor, then on the renderer's loop
// the start-up (registrations, singletons, audio, the package read behind the
// loading bar, the music, the effect track "track.efx" setting the tempo), one
// update and one draw of the track per frame at the music's position until the
// track's end, and the shutdown of everything start-up made.
class Player : public Rend::ApplicationAdapter {
public:
    // Runs the launcher on the record and returns its LauncherResult.
    using Launcher = std::function<int(LauncherSettings&)>;

    // Chooses the music: every entry whose name contains ".mp3" or ".ogg"
    // (case-sensitive, anywhere) is loaded, so the last one in package order plays.
    struct MusicScanner {
        void operator()(const Core::Ref<Core::Resource>& resource) const;
    };

    // Shows the launcher dialog and takes the window settings from it.
    Player();
    // The same with another launcher (tests).
    explicit Player(const Launcher& launcher);
    ~Player() override;

    void onInit() override;
    void onExit() override;
    void update(float time) override;
    void render() override;
    void onKeyUp(int key) override;
    void onResize(int width, int height) override;

    static void loadMusicFromPackage(const Core::VQCFormat& package, const MusicScanner& scanner);

    // The package's first font, held from the package's reading to the exit hook.
    const Core::Ref<Rend::Font>& getFont() const { return m_font; }
    // The package's track from start-up to the exit hook; empty without one.
    const Core::Ref<EFX::Track>& getTrack() const { return m_track; }

    // When the start-up's phases began and ended, in seconds of the steady
    // clock: the start-up itself, opening the sound device, the package read
    // (behind the loading bar), the music decoded, the second initialisation
    // walk over the track (for the start-up benchmark).
    struct StartupTimes {
        double begin = 0, audioBegin = 0, audioOpened = 0, readBegin = 0, packageRead = 0, musicLoaded = 0,
               trackInitialized = 0;
    };
    const StartupTimes& getStartupTimes() const { return m_startupTimes; }

private:
    Core::Ref<EFX::Track> m_track;
    Core::Ref<Rend::Font> m_font;
    StartupTimes m_startupTimes;
};
