#pragma once

#include "core/Ref.h"
#include "core/Spectrum.h"

namespace Core {
class Resource;
}

// The music player and beat clock: one stream played from memory, its
// position and length in beats at the track's tempo, and the spectrum of the
// playing music refreshed once per frame. A module over one process-wide
// state; everything runs on the application thread except the loop sync.
namespace Music {

inline constexpr int kFFTSize = Core::kSpectrumSize;
inline constexpr int kOutputRate = 44100;

// The spectrum of the current frame: kFFTSize magnitudes in static storage, all 0
// until the first refresh. The pointer stays the same for the whole run.
float* getFFTData();

// Starts the audio device: the default output, else the no-sound device that
// plays in real time without sound. Nothing when it runs already. The device
// is also stopped when the process exits, whichever way it exits. On the main
// thread only: it initialises SDL's audio subsystem.
void init();
// Replaces the music by the stream in the resource's bytes, chosen by their
// content (Ogg Vorbis or MP3); the resource is held while the stream plays
// from it. False, with a log line, when the bytes cannot be decoded: there is
// then no music.
bool load(const Core::Ref<Core::Resource>& resource);
// The tempo; values of 0 or less are ignored.
void setBPM(int bpm);
int getBPM();
float getBeatsPerSecond();

// The music's length in beats; one whole note without music.
float getLength();
// Plays from the beginning. Without music a silent clock runs instead, in
// real time from 0 up to the one-beat length.
void play();
// Moves the music to a beat; false without music or outside it.
bool seek(float beats);
// The position being heard, in beats; the length once the end is heard.
float getPosition();
// What the last getPosition returned.
float getLastPosition();
// Lets the output catch up (the no-sound device plays here) and refreshes
// the spectrum from the music being heard; it keeps its values while nothing
// plays.
void update();

// Pauses, or resumes where it was paused (a seek while paused moves that point).
void togglePause();
void stop();
// Loops between two beats, clamped to the music, starting at the first.
void setLoop(float beginBeats, float endBeats);
// The loop's sync, called on the audio thread when playing reaches the loop
// end: goes back to the loop start (or to 0 when that fails).
void onLoopSync();
// Ends the loop between beats and goes back to 0; the music still starts
// over at its end.
void clearLoop();
// Stops the device and its thread, then lets go of the music.
void shutdown();
// Back to the state at process start (shut down, 60 BPM, spectrum 0), for tests.
void reset();

float beatsToSeconds(float beats);
float secondsToBeats(float seconds);

// Note lengths in beats.
// clang-format off
constexpr float wholeNote() { return 1.0f; }
constexpr float halfNote() { return 0.5f; }
constexpr float quarterNote() { return 0.25f; }
constexpr float eighthNote() { return 0.125f; }
constexpr float sixteenthNote() { return 0.0625f; }
constexpr float thirtySecondNote() { return 0.03125f; }
// clang-format on

} // namespace Music
