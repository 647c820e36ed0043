// The caps bench's rows of the geometric kinds' shapes across the parameters
// their charges depend on (see the top of bench/caps.cpp): one effect of a
// kind, drawn with the budgets lifted at each window size, at each parameter's
// least, cap and points between, beside what its draws ask of the geometric
// effects' budget. Each row prints, as the rate/shapes- rows do, its steady
// frame over the reference's and what it asked, and its overcharge: (what it
// asked / the budget's level) / (its frame / the reference frame), which a
// charge keeps between 1 / level and 1 at every shape.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"

namespace Caps {

namespace {

constexpr const char* kPrefix = "rate/shape/";

// A blocks effect of side x side blocks of the picture, outlined lineWidth
// pixels wide, at the default closure.
Layer blocksOf(int32_t side, float lineWidth) {
    return layerOf("BlocksEffect", [side, lineWidth](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Rows", side);
        set<Core::IntegerVariable>(e, "Cols", side);
        set<Core::FloatVariable>(e, "Outline", lineWidth);
    });
}

// Creation rays of the picture, count of them out at the frames' times, each
// size of the square long and lineWidth pixels wide.
Layer raysOf(int32_t count, float size, float lineWidth) {
    return layerOf("CreationRaysEffect", [count, size, lineWidth](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::FloatVariable>(e, "Frequency", float(count) / kLayerEnd);
        set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        set<Core::FloatVariable>(e, "Size", size);
        set<Core::FloatVariable>(e, "LineSize", lineWidth);
    });
}

// A tentacle of joints joints and rounds solver rounds, its quads size pixels
// across (0: the defaults). An effector wandering a tenth of a turn round a
// circle each 1/10000 of a second (a steady frame's step) keeps the joints
// turning every round, as the dearest solve does.
Layer tentacleOf(int32_t joints, int32_t rounds, float size) {
    return layerOf("TentacleEffect", [joints, rounds, size](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("disc"));
        set<Core::IntegerVariable>(e, "Num. Joints", joints);
        set<Core::IntegerVariable>(e, "Num. Iterations", rounds);
        if (size > 0) {
            set<Core::FloatVariable>(e, "Start Size", size);
            set<Core::FloatVariable>(e, "End Size", size);
        }
        set<Core::FloatVariable>(e, "Max. Change", 0.05f);
        Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope);
        for (int i = 0; i <= 2000; ++i) {
            const float t = kLayerEnd - 0.2f + float(i) * 1e-4f, turn = 0.6283f * float(i);
            x->addKey(Math::makeLinearKey(320 + 200 * std::cos(turn), t));
            y->addKey(Math::makeLinearKey(240 + 200 * std::sin(turn), t));
        }
        auto* effector = dynamic_cast<Core::Vector2Variable*>(e.findVariable("Effector"));
        if (!effector) {
            std::fprintf(stderr, "no variable Effector\n");
            std::abort();
        }
        effector->setEnvelope(Core::Ref<Math::Vector2Envelope>(new Math::Vector2Envelope(x, y)));
    });
}

// A tunnel of the picture, rows x cols vertices, its waves of the amplitude
// (0.5 by default; at 20 the walls fold across the view), drawn in the mode.
Layer tunnelOf(int32_t rows, int32_t cols, float amplitude, const std::string& mode) {
    return layerOf("TunnelEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Rows", rows);
        set<Core::IntegerVariable>(e, "Cols", cols);
        set<Core::EnumVariable>(e, "DrawMode", mode);
        set<Core::FloatVariable>(e, "Linear Amplitude", amplitude);
        set<Core::FloatVariable>(e, "Circular Amplitude", amplitude);
    });
}

std::string widthName(float lineWidth) {
    return std::to_string(int(lineWidth));
}

} // namespace

void addShapeRows(const AddRateRow& add) {
    std::vector<std::pair<std::string, Layer>> shapes;
    // Blocks: the outline from none to the widest line, at the block cap, at
    // 128 x 128 and at the default 16 x 16.
    const auto side = int32_t(std::sqrt(double(EFX::BlocksEffect::kMaxBlocks)));
    for (const float w : {0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 255.0f})
        shapes.emplace_back("blocks/outline-" + widthName(w) + "/side-" + std::to_string(side), blocksOf(side, w));
    for (const int32_t fewer : {128, 64, 32, 16, 4, 1})
        for (const float w : {0.0f, 2.0f, 16.0f, 64.0f, 255.0f})
            shapes.emplace_back("blocks/outline-" + widthName(w) + "/side-" + std::to_string(fewer),
                                blocksOf(fewer, w));
    // Rays: the line from the thinnest to the widest, the whole square long
    // at the ray cap, and 256 rays of the default size.
    for (const float w : {1.0f, 4.0f, 16.0f, 64.0f, 128.0f, 255.0f})
        shapes.emplace_back("creationrays/line-" + widthName(w) + "/size-1/rays-cap",
                            raysOf(EFX::kMaxCreationRays, 1.0f, w));
    for (const float w : {1.0f, 4.0f, 16.0f, 64.0f, 255.0f})
        shapes.emplace_back("creationrays/line-" + widthName(w) + "/size-0.2/rays-256", raysOf(256, 0.2f, w));
    // And 256 rays half and the whole square long, so that length and count
    // are seen apart.
    for (const float size : {0.5f, 1.0f})
        for (const float w : {16.0f, 64.0f, 128.0f, 255.0f})
            shapes.emplace_back("creationrays/line-" + widthName(w) + "/size-" + (size < 1.0f ? "0.5" : "1") +
                                    "/rays-256",
                                raysOf(256, size, w));
    // Tentacles: joints and rounds from few to the caps, and quads of the
    // default sizes (16 down to 4), 64 and 256 across.
    const int32_t joints = EFX::TentacleEffect::kMaxJoints, rounds = EFX::TentacleEffect::kMaxIterations;
    for (const auto& [n, r, size] :
         {std::tuple{joints, rounds, 0.0f}, std::tuple{joints, 0, 0.0f}, std::tuple{64, 64, 0.0f},
          std::tuple{16, rounds, 0.0f}, std::tuple{joints, rounds, 64.0f}, std::tuple{64, 64, 256.0f}})
        shapes.emplace_back("tentacle/joints-" + std::to_string(n) + "/rounds-" + std::to_string(r) +
                                (size > 0 ? "/size-" + widthName(size) : std::string()),
                            tentacleOf(n, r, size));
    // Tunnels: the default mesh and one at the vertex cap, their walls still
    // or folded, in the blended mode and the additive one (no depth test).
    for (const auto& [rows, cols, amplitude, mode] :
         {std::tuple{64, 64, 0.5f, "src over"}, std::tuple{64, 64, 20.0f, "additive"},
          std::tuple{256, 256, 20.0f, "src over"}, std::tuple{512, 1024, 20.0f, "additive"}})
        shapes.emplace_back("tunnel/" + std::to_string(rows) + "x" + std::to_string(cols) + "/amplitude-" +
                                widthName(amplitude) + "/" + (mode[0] == 'a' ? "additive" : "blended"),
                            tunnelOf(rows, cols, amplitude, mode));
    for (const auto& [name, layer] : shapes)
        for (const ShapeWindow& size : kShapeWindows) {
            Maker maker{[layer = layer](int64_t) { return layers({layer}, 1); }, nullptr, nullptr};
            add(kPrefix + name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height), maker,
                size.width, size.height);
        }
}

} // namespace Caps
