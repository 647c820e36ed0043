#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AudioDecoder.h"
#include "platform/AudioDevice.h"

namespace Platform {

// One stream played from memory on one output device. Positions are frames in
// the stream's own rate; the output is converted to the device's rate. Every
// operation locks what it shares with the device's thread.
//
// The position is the one being heard: each buffer handed to the device is
// recorded with the time it begins to be heard, and the position is
// interpolated on the device's clock from the latest buffer already heard,
// never beyond what was handed out. It grows steadily while playing (it jumps
// only at seeks and loops), stays still while stopped and reads the length
// once the end has been heard.
class AudioPlayer : private AudioRenderer {
public:
    static constexpr int kHistoryFrames = 1 << 15; // recent samples kept for the spectrum

    AudioPlayer();
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens the output at `rate` (SDL2, else the no-sound device); nothing
    // when already open.
    void open(int rate);
    // Stops the device and its thread; a playing stream stops where it is heard.
    void close();
    bool isOpen() const { return m_device != nullptr; }
    bool isNoSound() const { return m_device && m_device->isNoSound(); }
    int getDeviceRate() const { return m_device ? m_device->getRate() : 0; }
    // The device's clock, or the monotonic clock when none is open.
    double now() const;

    // Replaces the stream by one decoded from `data` (kept alive by the
    // caller until the next load or unload). Throws std::runtime_error when
    // the data cannot be decoded; there is then no stream.
    void load(const void* data, size_t size);
    void unload();
    bool hasStream() const { return m_decoder != nullptr; }
    int getStreamRate() const { return m_decoder ? m_decoder->getRate() : 0; }
    uint64_t getLength() const { return m_decoder ? m_decoder->getLength() : 0; }

    // Starts playing, from the beginning when `restart` is set, else from the
    // current position. Nothing without a stream or a device.
    void play(bool restart);
    // Stops where the stream is being heard; play(false) goes on from there.
    void stop();
    bool isPlaying();
    // Moves to `frame` (< length); false without a stream or beyond the end.
    // Called from a sync callback it jumps at mixing time, at that very frame.
    bool setPosition(uint64_t frame);
    // The position being heard, in frames (fractional when the rates differ).
    double getPosition();

    // At the end of the stream, go on from its beginning.
    void setLooping(bool looping);
    bool isLooping() const { return m_looping; }
    // Calls `callback` at mixing time, on the device's thread, whenever
    // playback reaches `frame`; one sync at a time.
    void setSync(uint64_t frame, std::function<void()> callback);
    void removeSync();

    // Renders what is due on a device without a thread of its own.
    void update();
    // The `count` samples (channels mixed) that were heard last, ending at
    // the position; samples not available read 0. False, leaving `out`
    // untouched, when the stream is not playing.
    bool getRecentSamples(float* out, int count);

private:
    enum class State { Stopped, Playing, Ended };
    struct Chunk {
        uint64_t device = 0; // first device frame
        double present = 0.0;
    };
    struct Segment {
        uint64_t device = 0; // first device frame
        double stream = 0.0; // stream position of that device frame
    };
    class Lock;

    void render(float* out, int frames, double presentTime) override;
    // Lets the device go: the pointer is cleared under the device's lock.
    void closeDevice();
    void updateStep();
    // The device frame being heard now; refreshes the state when the end has
    // been heard.
    double heardDeviceFrame();
    double positionLocked();
    double positionInSegment(const Segment& segment, double deviceFrame) const;
    double streamPositionAt(double deviceFrame) const;
    void startSegment(uint64_t deviceFrame, double streamPosition);
    bool moveSource(double position);
    bool ensureFrame(uint64_t frame);
    void frameAt(uint64_t frame, float& left, float& right);
    void resetHistory();

    std::unique_ptr<AudioDevice> m_device;
    std::unique_ptr<AudioDecoder> m_decoder;
    double m_step = 1.0; // stream frames per device frame

    State m_state = State::Stopped;
    double m_stoppedPosition = 0.0;
    bool m_looping = false;
    bool m_hasSync = false;
    uint64_t m_syncFrame = 0;
    std::function<void()> m_sync;

    // The source: the read position and the decoded frames around it.
    double m_readPosition = 0.0;
    double m_previousPosition = 0.0; // of the last frame rendered, for syncs
    uint64_t m_endFrame = 0;         // the length, or where decoding gave out
    bool m_progressSinceWrap = false;
    bool m_sourceDone = false;
    std::vector<float> m_source; // stereo frames from m_sourceStart
    uint64_t m_sourceStart = 0;
    size_t m_sourceCount = 0;
    std::vector<float> m_decoded; // one decoder block, interleaved

    // The timeline of what was handed to the device.
    bool m_inRender = false;
    uint64_t m_renderFrame = 0; // device frame being rendered, for mixing-time jumps
    uint64_t m_delivered = 0;   // device frames handed out
    double m_heard = 0.0;       // last device frame reported heard
    bool m_endHeardKnown = false;
    uint64_t m_endDeviceFrame = 0;
    std::array<Chunk, 64> m_chunks{};
    size_t m_chunkCount = 0;
    size_t m_chunkHead = 0;
    std::array<Segment, 64> m_segments{};
    size_t m_segmentCount = 0;
    size_t m_segmentHead = 0;

    // Mono samples by stream frame, tagged with their frame.
    std::vector<float> m_history;
    std::vector<uint64_t> m_historyFrame;
};

} // namespace Platform
