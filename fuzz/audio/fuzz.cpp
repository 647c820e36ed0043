// Plays arbitrary bytes as music on the no-sound device: decoder choice and
// opening, reading, seeking, rate conversion, looping and the recent samples
// behind the spectrum. The first byte picks the device rate and the loop
// flag; the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/AudioPlayer.h"

namespace {

const int kDeviceRates[] = {44100, 48000, 22050, 96000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    auto time = std::make_shared<double>(0.0);
    Platform::forceNoSoundDevice([time] { return *time; }, kDeviceRates[data[0] & 3]);
    Platform::AudioPlayer player;
    player.open(44100);
    try {
        player.load(data + 1, size - 1);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const uint64_t length = player.getLength();
    if (length == 0 || player.getStreamRate() <= 0)
        __builtin_trap();
    player.setLooping(data[0] & 4);
    player.play(true);
    float recent[1024];
    double last = 0.0;
    // A tenth of a second at a time, for two seconds of playing.
    for (int step = 0; step < 20; ++step) {
        *time += 0.1;
        const double position = player.getPosition();
        if (!(position >= 0.0) || position > static_cast<double>(length))
            __builtin_trap();
        if (!player.isLooping() && position < last)
            __builtin_trap();
        last = position;
        if (player.getRecentSamples(recent, 1024)) {
            for (float v : recent)
                if (!std::isfinite(v))
                    __builtin_trap();
        }
        if (step == 10) {
            player.setPosition(length / 2);
            last = 0.0;
        }
    }
    Platform::forceNoSoundDevice({});
    return 0;
}
