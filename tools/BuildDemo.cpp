// Builds the example production "demo.vqz" from the sources in examples/ and
// content made here, through the system's own writers. Runs at build time
// without a display.
//
//   qm_build_demo OUTPUT EXAMPLES_DIR FONT_FILE
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/VQCFormat.h"
#include "effects/Classes.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "math/Classes.h"
#include "render/Classes.h"
#include "render/FontResource.h"
#include "scene/Classes.h"
#include "tools/OggEncoder.h"

namespace {

constexpr int kBPM = 120;
constexpr int kBeats = 32; // 16 seconds
constexpr int kRate = 44100;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("unable to read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One plucked note per beat over a pentatonic line, a bass on every other beat,
// in stereo: the music is its own beat clock, so its notes fall on the beats.
std::vector<float> music() {
    const double beatSeconds = 60.0 / kBPM;
    const size_t frames = static_cast<size_t>(kBeats * beatSeconds * kRate);
    std::vector<float> samples(frames * 2);
    const double melody[] = {523.25, 587.33, 659.25, 783.99, 880.00, 783.99, 659.25, 587.33};
    const double bass[] = {130.81, 98.00, 110.00, 87.31};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int beat = static_cast<int>(t / beatSeconds);
        const double inBeat = t - beat * beatSeconds;
        const double inBar = t - (beat / 2) * 2 * beatSeconds;
        const double lead = melody[(beat * 3) % 8];
        const double low = bass[(beat / 8) % 4];
        const double pluck = std::exp(-6.0 * inBeat) * std::sin(2 * std::numbers::pi * lead * t);
        const double hum = std::exp(-2.0 * inBar) * std::sin(2 * std::numbers::pi * low * t);
        samples[2 * i] = static_cast<float>(0.35 * pluck + 0.3 * hum);
        samples[2 * i + 1] = static_cast<float>(0.25 * pluck + 0.4 * hum);
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT EXAMPLES_DIR FONT_FILE\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1], examples = argv[2], fontFile = argv[3];
    try {
        Core::Factory::instance();
        Core::registerClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        Rend::registerClasses();
        Img::ImageManager::instance();

        Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);

        Core::Ref<Core::Resource> song(new Core::Resource);
        song->setName("music.ogg");
        song->setData(Tools::encodeOgg(music(), kRate, 2));
        package->addResource(song);

        Core::Ref<Rend::FontResource> font(new Rend::FontResource);
        font->setName("DejaVuSans.ttf");
        font->setData(readFile(fontFile));
        font->findAs<Core::IntegerProperty>("Height")->setValue(24);
        package->addResource(font);

        Core::Ref<Img::ImageResource> image(new Img::ImageResource);
        image->setName("logo.png");
        image->setData(readFile(examples + "/launcher.png"));
        image->findAs<Core::StringProperty>("Alias")->setValue("logo");
        package->addResource(image);

        Core::Ref<EFX::Track> track(new EFX::Track);
        track->setName("Quillmere");
        track->setBPM(kBPM);
        track->setInterval(EFX::Interval(0, kBeats));
        const char* parts[] = {"intro", "main"};
        for (int i = 0; i < 2; ++i) {
            Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
            sequence->setName(parts[i]);
            sequence->setInterval(EFX::Interval(i * kBeats / 2.0f, (i + 1) * kBeats / 2.0f));
            track->addChild(sequence);
        }
        package->addResource(Core::Ref<Core::Resource>(new EFX::TrackResource(track)));

        package->save(output);
        Img::ImageManager::destroy();
        Core::Factory::destroyInstance();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_build_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
