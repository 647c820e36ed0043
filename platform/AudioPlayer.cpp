#include "platform/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Platform {

namespace {

constexpr size_t kSourceFrames = 4096;
constexpr size_t kDecodeFrames = 1024;
constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();

// Four-point cubic (Catmull-Rom) interpolation between x1 and x2.
float interpolate(float x0, float x1, float x2, float x3, float t) {
    return x1 +
           0.5f * t *
               (x2 - x0 + t * (2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3 + t * (3.0f * (x1 - x2) + x3 - x0)));
}

} // namespace

// Holds the device's lock, when there is a device.
class AudioPlayer::Lock {
public:
    explicit Lock(AudioPlayer& player) : m_device(player.m_device.get()) {
        if (m_device)
            m_device->lock();
    }
    ~Lock() {
        if (m_device)
            m_device->unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    AudioDevice* m_device;
};

AudioPlayer::AudioPlayer()
    : m_source(kSourceFrames * AudioDevice::kChannels), m_history(kHistoryFrames),
      m_historyFrame(kHistoryFrames, kNoFrame) {}

AudioPlayer::~AudioPlayer() {
    // The device first: its thread reads the decoder.
    closeDevice();
}

void AudioPlayer::closeDevice() {
    std::unique_ptr<AudioDevice> device;
    {
        // The device's thread reads the pointer while rendering: cleared under the
        // lock, closed outside it (closing waits for that thread).
        Lock lock(*this);
        device = std::move(m_device);
    }
    device.reset();
}

double AudioPlayer::now() const {
    return m_device ? m_device->now() : monotonicSeconds();
}

void AudioPlayer::open(int rate) {
    if (m_device || rate <= 0)
        return;
    m_delivered = 0;
    m_heard = 0.0;
    m_chunkCount = 0;
    m_segmentCount = 0;
    auto device = openAudioDevice(rate, *this);
    // The device may already be calling render: set up under its lock.
    device->lock();
    m_device = std::move(device);
    updateStep();
    m_device->unlock();
}

void AudioPlayer::close() {
    if (!m_device)
        return;
    {
        Lock lock(*this);
        if (m_state == State::Playing) {
            const double position = positionLocked();
            if (m_state == State::Playing) {
                m_state = State::Stopped;
                m_stoppedPosition = position;
                moveSource(position);
            }
        }
    }
    closeDevice();
}

void AudioPlayer::updateStep() {
    if (m_decoder && m_device)
        m_step = static_cast<double>(m_decoder->getRate()) / m_device->getRate();
    else
        m_step = 1.0;
}

void AudioPlayer::load(const void* data, size_t size) {
    unload();
    std::unique_ptr<AudioDecoder> decoder = openAudioDecoder(data, size);
    std::vector<float> decoded(kDecodeFrames * static_cast<size_t>(decoder->getChannels()));
    Lock lock(*this);
    m_decoder = std::move(decoder);
    m_decoded = std::move(decoded);
    m_endFrame = m_decoder->getLength();
    moveSource(0.0);
    updateStep();
}

void AudioPlayer::unload() {
    std::unique_ptr<AudioDecoder> old;
    {
        Lock lock(*this);
        old = std::move(m_decoder);
        m_state = State::Stopped;
        m_stoppedPosition = 0.0;
        m_readPosition = 0.0;
        m_sourceCount = 0;
        m_sourceStart = 0;
        m_endFrame = 0;
        m_looping = false;
        m_hasSync = false;
        m_sync = nullptr;
        resetHistory();
        updateStep();
    }
    // Freed outside the lock: the device's thread need not wait for it.
}

void AudioPlayer::resetHistory() {
    std::fill(m_historyFrame.begin(), m_historyFrame.end(), kNoFrame);
}

// Moves the decoder to floor(position); the fraction is kept for the
// interpolation. A failed seek ends the stream where it stands.
bool AudioPlayer::moveSource(double position) {
    if (!m_decoder)
        return false;
    const auto frame = static_cast<uint64_t>(position);
    m_sourceStart = frame;
    m_sourceCount = 0;
    m_readPosition = position;
    m_previousPosition = position;
    m_endFrame = m_decoder->getLength();
    if (frame < m_endFrame && !m_decoder->seek(frame)) {
        m_endFrame = frame;
        return false;
    }
    return true;
}

void AudioPlayer::startSegment(uint64_t deviceFrame, double streamPosition) {
    // A segment that has not begun yet is replaced rather than kept.
    if (m_segmentCount > 0) {
        Segment& last = m_segments[(m_segmentHead + m_segmentCount - 1) % m_segments.size()];
        if (last.device == deviceFrame) {
            last.stream = streamPosition;
            return;
        }
    }
    if (m_segmentCount == m_segments.size()) {
        m_segmentHead = (m_segmentHead + 1) % m_segments.size();
        --m_segmentCount;
    }
    m_segments[(m_segmentHead + m_segmentCount) % m_segments.size()] = {deviceFrame, streamPosition};
    ++m_segmentCount;
}

void AudioPlayer::play(bool restart) {
    if (!m_device || !m_decoder)
        return;
    {
        Lock lock(*this);
        if (!restart && m_state == State::Playing)
            return;
        if (restart)
            moveSource(0.0);
        m_state = State::Playing;
        m_sourceDone = false;
        m_endHeardKnown = false;
        m_progressSinceWrap = false;
        // What the device still holds of earlier playing is not this stream's
        // position: the position waits at the start until the new data is heard.
        m_segmentCount = 0;
        startSegment(m_delivered, m_readPosition);
        m_device->restart();
    }
    m_device->pump();
}

void AudioPlayer::stop() {
    Lock lock(*this);
    if (m_state != State::Playing)
        return;
    const double position = positionLocked();
    if (m_state != State::Playing)
        return; // the end was heard in the meantime
    m_state = State::Stopped;
    m_stoppedPosition = position;
    moveSource(position);
}

bool AudioPlayer::isPlaying() {
    update();
    Lock lock(*this);
    heardDeviceFrame();
    return m_state == State::Playing;
}

bool AudioPlayer::setPosition(uint64_t frame) {
    {
        Lock lock(*this);
        if (!m_decoder || frame >= m_decoder->getLength())
            return false;
        if (m_inRender) {
            // From a sync: the jump happens at the frame being rendered.
            const bool moved = moveSource(static_cast<double>(frame));
            startSegment(m_renderFrame, static_cast<double>(frame));
            return moved;
        }
        if (!moveSource(static_cast<double>(frame)))
            return false;
        if (m_state != State::Playing) {
            m_state = State::Stopped;
            m_stoppedPosition = static_cast<double>(frame);
            return true;
        }
        m_sourceDone = false;
        m_endHeardKnown = false;
        m_segmentCount = 0;
        startSegment(m_delivered, static_cast<double>(frame));
        m_device->restart();
    }
    m_device->pump();
    return true;
}

double AudioPlayer::getPosition() {
    update();
    Lock lock(*this);
    return positionLocked();
}

double AudioPlayer::positionLocked() {
    if (m_state == State::Playing) {
        const double device = heardDeviceFrame();
        if (m_state == State::Playing)
            return std::min(streamPositionAt(device), static_cast<double>(getLength()));
    }
    return m_stoppedPosition;
}

double AudioPlayer::heardDeviceFrame() {
    if (!m_device)
        return m_heard;
    const double t = m_device->now();
    // The latest buffer that has begun to be heard; before any, the earliest.
    double heard = static_cast<double>(m_delivered);
    for (size_t i = m_chunkCount; i-- > 0;) {
        const Chunk& chunk = m_chunks[(m_chunkHead + i) % m_chunks.size()];
        if (chunk.present <= t || i == 0) {
            heard =
                static_cast<double>(chunk.device) + std::max(0.0, t - chunk.present) * m_device->getRate();
            break;
        }
    }
    // Clock arithmetic leaves whole frames a hair off (22049.9999999): snap
    // them, so that a frame counts as heard at its time.
    const double whole = std::nearbyint(heard);
    if (std::abs(heard - whole) < 1e-6)
        heard = whole;
    heard = std::max(std::min(heard, static_cast<double>(m_delivered)), m_heard);
    m_heard = heard;
    if (m_state == State::Playing && m_endHeardKnown && heard >= static_cast<double>(m_endDeviceFrame)) {
        m_state = State::Ended;
        m_stoppedPosition = static_cast<double>(getLength());
    }
    return heard;
}

// The stream position of a device frame within a segment: whole device
// frames are converted in integers, so a stream frame is reached at exactly
// the device frame where it is due, however long the segment.
double AudioPlayer::positionInSegment(const Segment& segment, double deviceFrame) const {
    const double offset = std::max(0.0, deviceFrame - static_cast<double>(segment.device));
    if (!m_decoder || !m_device)
        return segment.stream + offset;
    const auto whole = static_cast<uint64_t>(offset);
    const auto streamRate = static_cast<uint64_t>(m_decoder->getRate());
    const auto deviceRate = static_cast<uint64_t>(m_device->getRate());
    const uint64_t scaled = whole * streamRate;
    return segment.stream + static_cast<double>(scaled / deviceRate) +
           static_cast<double>(scaled % deviceRate) / static_cast<double>(deviceRate) +
           (offset - static_cast<double>(whole)) * m_step;
}

double AudioPlayer::streamPositionAt(double deviceFrame) const {
    if (m_segmentCount == 0)
        return m_readPosition;
    const Segment* found = &m_segments[m_segmentHead];
    for (size_t i = m_segmentCount; i-- > 0;) {
        const Segment& segment = m_segments[(m_segmentHead + i) % m_segments.size()];
        if (static_cast<double>(segment.device) <= deviceFrame) {
            found = &segment;
            break;
        }
    }
    return positionInSegment(*found, deviceFrame);
}

void AudioPlayer::setLooping(bool looping) {
    Lock lock(*this);
    m_looping = looping;
}

void AudioPlayer::setSync(uint64_t frame, std::function<void()> callback) {
    Lock lock(*this);
    m_hasSync = true;
    m_syncFrame = frame;
    m_sync = std::move(callback);
}

void AudioPlayer::removeSync() {
    Lock lock(*this);
    m_hasSync = false;
    m_sync = nullptr;
}

void AudioPlayer::update() {
    if (m_device)
        m_device->pump();
}

bool AudioPlayer::getRecentSamples(float* out, int count) {
    update();
    Lock lock(*this);
    if (m_state != State::Playing)
        return false;
    const double position = positionLocked();
    if (m_state != State::Playing)
        return false;
    const auto end = static_cast<int64_t>(position);
    for (int i = 0; i < count; ++i) {
        const int64_t frame = end - count + i;
        const size_t slot = static_cast<size_t>(frame) & (kHistoryFrames - 1);
        out[i] = frame >= 0 && m_historyFrame[slot] == static_cast<uint64_t>(frame) ? m_history[slot] : 0.0f;
    }
    return true;
}

// Makes `frame` available in the source buffer, decoding as needed. False
// when the stream gave out before it (the end then moves there).
bool AudioPlayer::ensureFrame(uint64_t frame) {
    while (frame >= m_sourceStart + m_sourceCount) {
        // Keep the frame before the read position for the interpolation.
        const auto current = static_cast<uint64_t>(m_readPosition);
        const uint64_t keepFrom = std::max<uint64_t>(m_sourceStart, current > 0 ? current - 1 : 0);
        const size_t drop = std::min<size_t>(static_cast<size_t>(keepFrom - m_sourceStart), m_sourceCount);
        if (drop > 0) {
            std::move(m_source.begin() + static_cast<ptrdiff_t>(drop * 2),
                      m_source.begin() + static_cast<ptrdiff_t>(m_sourceCount * 2), m_source.begin());
            m_sourceStart += drop;
            m_sourceCount -= drop;
        }
        const size_t room = std::min(kSourceFrames - m_sourceCount, kDecodeFrames);
        const size_t got = room > 0 ? m_decoder->read(m_decoded.data(), room) : 0;
        if (got == 0) {
            m_endFrame = std::min(m_endFrame, m_sourceStart + m_sourceCount);
            return false;
        }
        const int channels = m_decoder->getChannels();
        const float* in = m_decoded.data();
        float* outFrames = m_source.data() + m_sourceCount * 2;
        const uint64_t first = m_sourceStart + m_sourceCount;
        for (size_t i = 0; i < got; ++i, in += channels) {
            float left = in[0];
            float right = channels > 1 ? in[1] : in[0];
            if (channels > 2) {
                // Wider layouts are mixed down evenly.
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += in[c];
                left = right = sum / static_cast<float>(channels);
            }
            // Damaged data can decode to anything; the output and the
            // spectrum get only finite samples.
            if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(left + right))
                left = right = 0.0f;
            outFrames[i * 2] = left;
            outFrames[i * 2 + 1] = right;
            const uint64_t f = first + i;
            const size_t slot = static_cast<size_t>(f) & (kHistoryFrames - 1);
            m_history[slot] = 0.5f * (left + right);
            m_historyFrame[slot] = f;
        }
        m_sourceCount += got;
    }
    return true;
}

void AudioPlayer::frameAt(uint64_t frame, float& left, float& right) {
    if (frame >= m_endFrame) {
        left = right = 0.0f;
        return;
    }
    frame = std::max(frame, m_sourceStart); // before a jump target: repeat the first frame
    if (!ensureFrame(frame) || frame >= m_endFrame) {
        left = right = 0.0f;
        return;
    }
    const size_t i = static_cast<size_t>(frame - m_sourceStart) * 2;
    left = m_source[i];
    right = m_source[i + 1];
}

void AudioPlayer::render(float* out, int frames, double presentTime) {
    if (m_chunkCount == m_chunks.size()) {
        m_chunkHead = (m_chunkHead + 1) % m_chunks.size();
        --m_chunkCount;
    }
    m_chunks[(m_chunkHead + m_chunkCount) % m_chunks.size()] = {m_delivered, presentTime};
    ++m_chunkCount;

    int i = 0;
    if (m_state == State::Playing && !m_sourceDone && m_decoder && m_segmentCount > 0) {
        m_inRender = true;
        while (i < frames) {
            m_renderFrame = m_delivered + static_cast<uint64_t>(i);
            m_readPosition =
                positionInSegment(m_segments[(m_segmentHead + m_segmentCount - 1) % m_segments.size()],
                                  static_cast<double>(m_renderFrame));
            if (m_hasSync && m_previousPosition < static_cast<double>(m_syncFrame) &&
                m_readPosition >= static_cast<double>(m_syncFrame)) {
                m_previousPosition = m_readPosition;
                if (m_sync)
                    m_sync(); // may jump; each firing needs a frame played since
                continue;
            }
            if (m_readPosition >= static_cast<double>(m_endFrame)) {
                // Wrap only after playing something, or a stream that yields
                // nothing would spin here.
                if (m_looping && m_progressSinceWrap) {
                    m_progressSinceWrap = false;
                    moveSource(0.0);
                    startSegment(m_renderFrame, 0.0);
                    continue;
                }
                m_sourceDone = true;
                m_endHeardKnown = true;
                m_endDeviceFrame = m_renderFrame;
                break;
            }
            const auto frame = static_cast<uint64_t>(m_readPosition);
            if (!ensureFrame(frame))
                continue; // the end moved: checked above
            float* o = out + static_cast<size_t>(i) * 2;
            const float t = static_cast<float>(m_readPosition - static_cast<double>(frame));
            if (t == 0.0f) {
                frameAt(frame, o[0], o[1]);
            } else {
                const uint64_t taps[4] = {frame > 0 ? frame - 1 : 0, frame, frame + 1, frame + 2};
                float l[4], r[4];
                for (int k = 0; k < 4; ++k)
                    frameAt(taps[k], l[k], r[k]);
                o[0] = interpolate(l[0], l[1], l[2], l[3], t);
                o[1] = interpolate(r[0], r[1], r[2], r[3], t);
            }
            m_previousPosition = m_readPosition;
            m_progressSinceWrap = true;
            ++i;
        }
        m_inRender = false;
    }
    std::fill(out + static_cast<size_t>(i) * 2, out + static_cast<size_t>(frames) * 2, 0.0f);
    m_delivered += static_cast<uint64_t>(frames);
}

} // namespace Platform
