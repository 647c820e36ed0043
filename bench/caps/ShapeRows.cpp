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
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "image/Image.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"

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

// A bitmap explosion of a picture of columns x rows pixels (made by the
// row's prepare), its particles the soft disc, at the explode state, drawn
// in the mode. Its particles are 4 / columns of the unit square a side, so
// the picture's width sets what each fills and its pixels how many there are.
std::string bitmapPicture(int32_t columns, int32_t rows) {
    return "bitmap-" + std::to_string(columns) + "x" + std::to_string(rows);
}

void addBitmapPicture(int32_t columns, int32_t rows) {
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->create(columns, rows, Img::PF_RGBA);
    image->setName(bitmapPicture(columns, rows));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            image->setPixel(x, y, Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255));
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
}

Layer bitmapExplosionOf(int32_t columns, int32_t rows, float explode, const std::string& mode) {
    return layerOf("BitmapExplosionEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", bitmapPicture(columns, rows));
        set<Core::StringVariable>(e, "Particle", std::string("disc"));
        set<Core::FloatVariable>(e, "Explode", explode);
        set<Core::EnumVariable>(e, "DrawMode", mode);
    });
}

// Creation squares of the picture, count of them out at the frames' times,
// each size of the square a side, their size, place and path jittered by
// randomness (0.4 by default: sizes up to 0.2 off theirs) and moved radius (0.6
// by default; at 0 every square stays at the centre, piled on the same
// pixels).
Layer squaresOf(int32_t count, float size, float randomness, float radius) {
    return layerOf("CreationQuadsEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::FloatVariable>(e, "Frequency", float(count) / kLayerEnd);
        set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        set<Core::FloatVariable>(e, "Size", size);
        set<Core::FloatVariable>(e, "Randomness", randomness);
        set<Core::FloatVariable>(e, "Radius", radius);
    });
}

// A brush trail of stamps of half side size (in the 640 x 480 screen),
// stamps of them out at the frames' times, all at the centre (the default
// path) or along a path that winds over most of the screen.
Layer brushOf(int32_t stamps, float size, bool moving) {
    return layerOf("SplineBrushEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::StringVariable>(e, "Brush", std::string("disc"));
        set<Core::FloatVariable>(e, "Segments", float(stamps) / kLayerEnd);
        set<Core::FloatVariable>(e, "BrushSize", size);
        if (!moving)
            return;
        Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope);
        for (int i = 0; i <= 400; ++i) {
            const float t = kLayerEnd * float(i) / 400, turn = 0.31f * float(i);
            x->addKey(Math::makeLinearKey(320 + 280 * std::sin(turn), t));
            y->addKey(Math::makeLinearKey(240 + 200 * std::cos(1.3f * turn), t));
        }
        auto* path = dynamic_cast<Core::Vector2Variable*>(e.findVariable("Position"));
        if (!path) {
            std::fprintf(stderr, "no variable Position\n");
            std::abort();
        }
        path->setEnvelope(Core::Ref<Math::Vector2Envelope>(new Math::Vector2Envelope(x, y)));
    });
}

std::string sizeName(float size) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(size));
    return text;
}

// A knife explosion of the picture cut by knives knives, its pieces outlined
// lineWidth pixels wide (none below 1) and flown apart to explode (0: the
// picture whole), turned by angle degrees about the vertical axis, drawn in
// the mode.
Layer knifeOf(int32_t knives, float lineWidth, float explode, float angle, const std::string& mode) {
    return layerOf("KnifeExplosionEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Knives", knives);
        set<Core::FloatVariable>(e, "Outline", lineWidth);
        set<Core::FloatVariable>(e, "Explode", explode);
        set<Core::FloatVariable>(e, "Angle", angle);
        set<Core::EnumVariable>(e, "DrawMode", mode);
    });
}

// The grid effects: each fills the window through its grid whatever its
// cells, in the mode (a two-pass one draws the grid twice).
// A diffusion effect of the picture at the resolution, its field of the type
// scaled by scale on both axes.
Layer diffusionOf(int32_t resolution, const std::string& mode, const std::string& type, float scale) {
    return layerOf("DiffusionEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Resolution", resolution);
        set<Core::EnumVariable>(e, "DrawMode", mode);
        set<Core::EnumVariable>(e, "Type", type);
        set<Core::Vector2Variable>(e, "Scale", Math::Vector2(scale, scale));
    });
}

// A distort effect of the picture, rows x cols, its points jumping by up to
// amount; jumping at every update when jumping, else once in the layers'
// interval (at the default frequency, the frames being a step apart).
Layer distortOf(int32_t rows, int32_t cols, float amount, bool jumping, const std::string& mode) {
    return layerOf("DistortEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Rows", rows);
        set<Core::IntegerVariable>(e, "Cols", cols);
        set<Core::FloatVariable>(e, "Distort", amount);
        if (jumping)
            set<Core::FloatVariable>(e, "Frequency", -1.0f);
        set<Core::EnumVariable>(e, "DrawMode", mode);
    });
}

// A deformer of the picture, rows x cols, with strokes twirling points of
// the radius about the middle, all live at the frames' times (none when
// strokes is 0).
Layer deformerOf(int32_t rows, int32_t cols, int32_t strokes, float radius, const std::string& mode) {
    return layerOf("DeformerEffect", [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Rows", rows);
        set<Core::IntegerVariable>(e, "Cols", cols);
        set<Core::FloatVariable>(e, "Segments", float(strokes) / kLayerEnd);
        set<Core::FloatVariable>(e, "Radius", radius);
        set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        set<Core::EnumVariable>(e, "Operator", std::string("twirl"));
        set<Core::EnumVariable>(e, "DrawMode", mode);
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
    // Bitmap explosions: pictures from one column (each particle covers the
    // window) through tens and hundreds to the widest the image readers take
    // (16384), their pixels up to the particle cap (narrow ones fewer, as a
    // picture of few columns at the cap fills thousands of screens: 128 x 4096
    // took 16 reference frames at 1920 x 1080, past the bench's stop), still
    // and spread out (at 2 and 4 the particles stray up to a screen or two
    // from their places, within the far plane), blended and in a two-pass
    // mode. Each row makes its own picture.
    for (const auto& [columns, rows, explode, mode] :
         {std::tuple{1, 64, 0.0f, "src over"}, std::tuple{4, 64, 0.0f, "src over"},
          std::tuple{8, 64, 0.0f, "src over"}, std::tuple{32, 512, 0.0f, "src over"},
          std::tuple{64, 64, 0.0f, "src over"}, std::tuple{128, 2048, 0.0f, "src over"},
          std::tuple{256, 2048, 0.0f, "src over"}, std::tuple{1024, 512, 0.0f, "src over"},
          std::tuple{2048, 256, 0.0f, "src over"}, std::tuple{16384, 32, 0.0f, "src over"},
          std::tuple{8, 64, 2.0f, "src over"}, std::tuple{32, 512, 4.0f, "src over"},
          std::tuple{1024, 512, 2.0f, "src over"}, std::tuple{16384, 32, 2.0f, "src over"},
          std::tuple{8, 64, 0.0f, "screen"}, std::tuple{1024, 512, 0.0f, "screen"}})
        for (const ShapeWindow& size : kShapeWindows) {
            const Layer layer = bitmapExplosionOf(columns, rows, explode, mode);
            Maker maker{[layer](int64_t) { return layers({layer}, 1); },
                        [columns = columns, rows = rows] { addBitmapPicture(columns, rows); }, nullptr};
            add(kPrefix + std::string("bitmapexplosion/") + std::to_string(columns) + "x" + std::to_string(rows) +
                    "/explode-" + widthName(explode) + "/" + (mode[0] == 's' && mode[1] == 'c' ? "screen" : "blended") +
                    "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                maker, size.width, size.height);
        }
    // Creation squares: at the particle cap from squares of no area through a
    // few pixels to the whole square, unjittered (the default jitter alone
    // makes squares of a fifth of the square) and moving; a few pixels piled
    // at the centre; fewer squares, and the default jitter at the whole
    // square.
    const int32_t squares = EFX::kMaxCreationParticles;
    for (const float size : {0.0f, 0.002f, 0.01f, 0.05f, 0.2f, 1.0f})
        shapes.emplace_back("creationquads/size-" + sizeName(size) + "/squares-cap", squaresOf(squares, size, 0, 0.6f));
    shapes.emplace_back("creationquads/size-0.002/squares-cap/piled", squaresOf(squares, 0.002f, 0, 0));
    shapes.emplace_back("creationquads/size-0.01/squares-4096", squaresOf(4096, 0.01f, 0, 0.6f));
    shapes.emplace_back("creationquads/size-0.2/squares-256", squaresOf(256, 0.2f, 0, 0.6f));
    shapes.emplace_back("creationquads/size-1/squares-cap/jittered", squaresOf(squares, 1.0f, 0.4f, 0.6f));
    // Brush stamps: at the stamp cap from stamps of no area through a few
    // pixels to stamps past the screen, still at the centre and along a
    // winding path; and fewer stamps.
    const int32_t stamps = EFX::SplineBrushEffect::kMaxStamps;
    for (const float size : {0.0f, 1.0f, 4.0f, 16.0f, 64.0f, 400.0f})
        shapes.emplace_back("splinebrush/size-" + sizeName(size) + "/stamps-cap/still", brushOf(stamps, size, false));
    for (const float size : {0.0f, 1.0f, 16.0f, 64.0f})
        shapes.emplace_back("splinebrush/size-" + sizeName(size) + "/stamps-cap/moving", brushOf(stamps, size, true));
    shapes.emplace_back("splinebrush/size-16/stamps-256/moving", brushOf(256, 16.0f, true));
    // Knife explosions: one cut (two pieces), a few, half the knives and the
    // cap; outlines from none to the widest line, at the cap and fewer; the
    // picture whole (also turned), its pieces spread and flown far apart; a
    // two-pass mode.
    const int32_t knives = EFX::KnifeExplosionEffect::kMaxKnives;
    struct Knife {
        int32_t knives;
        float lineWidth;
        const char* pose;
        const char* mode;
    };
    for (const Knife& k : {Knife{knives, 0, "spread", "src"}, Knife{knives, 1, "spread", "src"},
                           Knife{knives, 2, "spread", "src"}, Knife{knives, 8, "spread", "src"},
                           Knife{knives, 32, "spread", "src"}, Knife{knives, 128, "spread", "src"},
                           Knife{knives, 255, "spread", "src"}, Knife{knives, 0, "still", "src"},
                           Knife{knives, 32, "still", "src"}, Knife{knives, 255, "still", "src"},
                           Knife{knives, 255, "turned", "src"}, Knife{knives, 255, "far", "src"},
                           Knife{knives, 2, "spread", "screen"}, Knife{knives / 2, 0, "spread", "src"},
                           Knife{knives / 2, 255, "spread", "src"}, Knife{4, 0, "spread", "src"},
                           Knife{4, 8, "spread", "src"}, Knife{4, 255, "spread", "src"},
                           Knife{4, 255, "still", "src"}, Knife{4, 255, "far", "src"},
                           Knife{4, 255, "spread", "screen"}, Knife{1, 0, "spread", "src"},
                           Knife{1, 0, "still", "src"}, Knife{1, 32, "spread", "src"},
                           Knife{1, 255, "spread", "src"}, Knife{1, 255, "still", "src"}}) {
        const std::string pose = k.pose;
        shapes.emplace_back("knifeexplosion/knives-" + std::to_string(k.knives) + "/outline-" +
                                widthName(k.lineWidth) + "/" + pose + (k.mode[1] == 'c' ? "/screen" : ""),
                            knifeOf(k.knives, k.lineWidth, pose == "spread" ? 0.3f : pose == "far" ? 1.0f : 0.0f,
                                    pose == "turned" ? 60.0f : 0.0f, k.mode));
    }
    // Grid effects: from one cell to the cap, blended and in a two-pass mode
    // (screen); the diffusion's field at its wildest, the distort's points
    // jumping at every update, the deformer's strokes from none to the
    // stroke points' cap, few points each on small grids and many on large.
    const std::string blended = "src over", twice = "screen";
    for (const auto& [n, mode, type, scale] :
         {std::tuple{1, blended, "(none)", 1.0f}, std::tuple{2, blended, "(none)", 1.0f},
          std::tuple{8, blended, "(none)", 1.0f}, std::tuple{32, blended, "(none)", 1.0f},
          std::tuple{64, blended, "(none)", 1.0f}, std::tuple{128, blended, "(none)", 1.0f},
          std::tuple{256, blended, "(none)", 1.0f}, std::tuple{512, blended, "(none)", 1.0f},
          std::tuple{1024, blended, "(none)", 1.0f}, std::tuple{1, twice, "(none)", 1.0f},
          std::tuple{1024, twice, "(none)", 1.0f}, std::tuple{8, blended, "wild z 1", 16.0f}})
        shapes.emplace_back("diffusion/resolution-" + std::to_string(n) + "/" +
                                (mode == twice ? "screen" : "blended") + (scale > 1 ? "/wildz1-16" : ""),
                            diffusionOf(n, mode, type, scale));
    for (const auto& [rows, cols, amount, jumping, mode] :
         {std::tuple{1, 1, 0.0f, false, blended}, std::tuple{2, 2, 0.0f, false, blended},
          std::tuple{8, 8, 0.0f, false, blended}, std::tuple{32, 24, 0.0f, false, blended},
          std::tuple{128, 128, 0.0f, false, blended}, std::tuple{512, 512, 0.0f, false, blended},
          std::tuple{1, 1024, 0.0f, false, blended}, std::tuple{1024, 1, 0.0f, false, blended},
          std::tuple{1, 16384, 0.0f, false, blended}, std::tuple{1024, 1024, 0.04f, false, blended},
          std::tuple{1024, 1024, 1.0f, true, blended}, std::tuple{8, 8, 1.0f, true, blended},
          std::tuple{32, 24, 0.0f, false, twice}})
        shapes.emplace_back("distort/" + std::to_string(rows) + "x" + std::to_string(cols) + "/distort-" +
                                (amount == 0  ? "0"
                                 : amount < 1 ? "0.04"
                                              : "1") +
                                (jumping ? "/jumping" : "") + (mode == twice ? "/screen" : ""),
                            distortOf(rows, cols, amount, jumping, mode));
    const auto deformerRows = int32_t(EFX::DeformerEffect::kMaxCells / 1024);
    for (const auto& [rows, cols, strokes, radius, mode] :
         {std::tuple{1, 1, 0, 1.0f, blended}, std::tuple{2, 2, 0, 1.0f, blended},
          std::tuple{8, 8, 0, 1.0f, blended}, std::tuple{24, 32, 64, 1.0f, blended},
          std::tuple{128, 128, 0, 1.0f, blended}, std::tuple{128, 128, 4096, 15.0f / 128, blended},
          std::tuple{256, 256, 4096, 15.0f / 256, blended}, std::tuple{deformerRows, 1024, 0, 1.0f, blended},
          std::tuple{deformerRows, 1024, 4096, 15.0f / 1024, blended},
          std::tuple{1, 1, EFX::DeformerEffect::kMaxStrokes, 1.0f, blended},
          std::tuple{8, 8, EFX::DeformerEffect::kMaxStrokes, 0.2f, blended},
          std::tuple{32, 32, 3840, 1.0f, blended}, std::tuple{24, 32, 64, 1.0f, twice}})
        shapes.emplace_back("deformer/" + std::to_string(rows) + "x" + std::to_string(cols) + "/strokes-" +
                                std::to_string(strokes) +
                                (strokes > 0 ? "/radius-" + std::to_string(radius).substr(0, 5) : "") +
                                (mode == twice ? "/screen" : ""),
                            deformerOf(rows, cols, strokes, radius, mode));
    for (const auto& [name, layer] : shapes)
        for (const ShapeWindow& size : kShapeWindows) {
            Maker maker{[layer = layer](int64_t) { return layers({layer}, 1); }, nullptr, nullptr};
            add(kPrefix + name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height), maker,
                size.width, size.height);
        }
}

} // namespace Caps
