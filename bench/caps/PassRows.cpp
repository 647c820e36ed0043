// The caps bench's rate rows of the pass effects (see the top of
// bench/caps.cpp): what one pass costs on this renderer, by the pixels it
// fills and by itself, beside the reference at the same window size. The pass
// budget's constants (effects/TextureEffect.h) quote these figures.
//
// Each size has a row of one blur asking no pass (the frame without passes),
// rows of each pass effect at its cap into a target as large as the window,
// and a row of blurs at their cap into a 128 x 128 target, budgets lifted and
// each measured frame after frame as the reference's steady frame is. The
// lines printed at the end give, at each size, a window pass and a small pass
// in milliseconds, the fit of the two (a pass's own cost beside a cost per
// pixel) and a window pass as a part of the reference frame.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Variable.h"
#include "effects/TextureEffect.h"
#include "image/Image.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"

namespace Caps {

namespace {

constexpr const char* kRate = "rate/passes-";
// The small target's side, and how many blurs at their cap draw into it: as
// many pixels as about a dozen window passes at 1024 x 768, in 24 times as
// many passes, so that a pass's own cost shows beside its pixels'.
constexpr int kSmallSide = 128;
constexpr int64_t kSmallBlurs = 12;

struct WindowSize {
    int width, height;
};
constexpr WindowSize kSizes[] = {{320, 240}, {1024, 768}, {1920, 1080}};

// What a rate row draws: its passes a frame and the pixels of each, at its
// window's size.
struct RateRow {
    std::string kind;
    int width = 0, height = 0;
    int64_t passes = 0;
    double pixelsEach = 0;
};

std::vector<RateRow>& rateRows() {
    static std::vector<RateRow> rows;
    return rows;
}

template <class V, class T> void setValue(EFX::Effect& effect, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(effect.findVariable(key));
    if (!variable) {
        std::fprintf(stderr, "no variable %s\n", key);
        std::abort();
    }
    variable->setValue(value);
}

// The pass effect className from the picture into destination, key at value.
Layer passLayer(const char* className, const char* key, int32_t value, const char* destination) {
    return layerOf(className, [key, value, destination](EFX::Effect& e) {
        setValue<Core::StringVariable>(e, "Source", std::string("picture"));
        setValue<Core::StringVariable>(e, "Destination", std::string(destination));
        setValue<Core::IntegerVariable>(e, key, value);
    });
}

void addSmallTarget() {
    Core::Ref<Rend::InternalTexture> small(new Rend::InternalTexture);
    small->setName("small");
    small->setSize(kSmallSide, kSmallSide, Img::PF_RGBA);
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(small.get()));
}

std::string sizeName(int width, int height) {
    std::string name = std::to_string(width);
    name += 'x';
    name += std::to_string(height);
    return name;
}

std::string rowName(const std::string& kind, int width, int height) {
    std::string name = kRate;
    name += kind;
    name += '/';
    name += sizeName(width, height);
    return name;
}

} // namespace

void addPassRateRows(const AddRateRow& add) {
    struct Kind {
        const char* name;
        const char* className;
        const char* key;
        int32_t value;
        int64_t passes;
        bool small;
    };
    const int32_t iterations = EFX::kMaxBlurIterations;
    const int32_t radius = EFX::kMaxBlurRadius;
    const int64_t doublings = EFX::doublings(EFX::blurPasses(radius));
    const Kind kinds[] = {
        {"none", "BlurEffect", "Iterations", 0, 0, false},
        {"window-blur", "BlurEffect", "Iterations", iterations, 2 * iterations, false},
        {"window-glow", "GlowEffect", "Iterations", iterations, 2 * iterations, false},
        {"window-box", "BoxBlurEffect", "Radius", radius, 2 * doublings, false},
        {"window-radial", "RadialBlurEffect", "Radius", radius, doublings, false},
        {"128-blur", "BlurEffect", "Iterations", iterations, 2 * iterations * kSmallBlurs, true},
    };
    for (const WindowSize& size : kSizes)
        for (const Kind& kind : kinds) {
            const std::string name = rowName(kind.name, size.width, size.height);
            const Layer layer =
                passLayer(kind.className, kind.key, kind.value, kind.small ? "small" : "target");
            const int64_t units = kind.small ? kSmallBlurs : 1;
            Maker maker{[layer, units](int64_t) { return layers({layer}, units); },
                        kind.small ? addSmallTarget : std::function<void()>(), nullptr};
            add(name, maker, size.width, size.height);
            const double pixels =
                kind.small ? double(kSmallSide) * kSmallSide : double(size.width) * double(size.height);
            rateRows().push_back({kind.name, size.width, size.height, kind.passes, pixels});
        }
}

void reportPassRates(const std::function<double(const std::string& row)>& steadyOf,
                     const std::function<double(int width, int height, bool steady)>& referenceOf) {
    for (const WindowSize& size : kSizes) {
        const std::string at = sizeName(size.width, size.height);
        const double none = steadyOf(rowName("none", size.width, size.height));
        const double slowest = referenceOf(size.width, size.height, false);
        const double steady = referenceOf(size.width, size.height, true);
        if (none <= 0 || slowest <= 0)
            continue;
        // Milliseconds a pass of each row, past the frame without passes.
        std::map<std::string, double> each;
        for (const RateRow& row : rateRows())
            if (row.width == size.width && row.height == size.height && row.passes > 0) {
                const double seconds = steadyOf(rowName(row.kind, size.width, size.height));
                if (seconds <= 0)
                    continue;
                const double ms = (seconds - none) * 1e3 / double(row.passes);
                each[row.kind] = ms;
                std::printf(
                    "rate passes %s %s: %.3f ms a pass (%.1f ns a pixel), a %.1fth of the reference's "
                    "slowest frame, a %.1fth of its steady frame\n",
                    row.kind.c_str(), at.c_str(), ms, ms * 1e6 / row.pixelsEach, slowest * 1e3 / ms,
                    steady * 1e3 / ms);
            }
        // A pass's own cost beside its pixels': the window blur and the small
        // blur draw the same passes at different sizes.
        const auto window = each.find("window-blur"), small = each.find("128-blur");
        if (window != each.end() && small != each.end()) {
            const double windowPixels = double(size.width) * double(size.height);
            const double smallPixels = double(kSmallSide) * kSmallSide;
            const double perPixel = (window->second - small->second) / (windowPixels - smallPixels);
            const double own = small->second - perPixel * smallPixels;
            std::printf(
                "rate passes %s: a pass %.3f ms of its own beside %.2f ns a pixel (%.0f pixels' worth); "
                "reference slowest frame %.0f ms, steady %.0f ms\n",
                at.c_str(), own, perPixel * 1e6, perPixel > 0 ? own / perPixel : 0.0, slowest * 1e3,
                steady * 1e3);
        }
    }
    std::fflush(stdout);
}

} // namespace Caps
