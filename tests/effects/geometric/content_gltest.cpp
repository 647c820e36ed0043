// What the geometric effects build (plans, blocks, grids, meshes, particles)
// is charged to the one content total of every record: past it an effect
// builds nothing and draws nothing, with one log line, and its charge goes
// with it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "math/Random.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::set;

class ContentTotal : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        Core::Log::instance().open();
        std::vector<uint32_t> checker(64);
        for (size_t k = 0; k < checker.size(); ++k)
            checker[k] = (k / 8 + k % 8) % 2 ? rgba(255, 255, 255) : rgba(200, 60, 0);
        // Uploaded here: the driver's copies of the pictures count towards the
        // total too, but they are the fixture's, not an effect's.
        LayerCanvas::addPicture("checker", 8, 8, checker)->upload();
        LayerCanvas::addPicture("sprite", 1, 1, {rgba(255, 255, 255)})->upload();
    }

    // Updates and draws the effect alone on a cleared canvas at t; whether
    // any pixel was drawn.
    bool drawsAnything(EFX::Effect& effect, float t) {
        clear(0, 0, 0, 0);
        Core::beginFrame();
        effect.update(t);
        effect.draw(&app, t);
        const std::vector<uint32_t> pixels = picture();
        return pixels != std::vector<uint32_t>(pixels.size(), 0u);
    }

    // From one seed, so that the knife's cuts, and so its size, repeat.
    static void initialize(EFX::Effect& effect) {
        Math::seedRandom(1);
        effect.initializeTree();
    }

    static size_t logLines(const std::string& text) {
        const std::string log = TestSupport::readFile("log.txt");
        size_t lines = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++lines;
        return lines;
    }
};

struct Kind {
    const char* name;
    // The log line's start when the effect is refused.
    const char* refused;
    std::function<Ref<EFX::Effect>()> make;
    float t;
};

template <class E> Ref<E> effectOf(float begin, float end) {
    Ref<E> e(new E);
    e->setInterval(EFX::Interval(begin, end));
    set<Core::StringVariable>(*e, "Texture", std::string("checker"));
    return e;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"creation rays", "content budget: creation rays",
         [] {
             auto e = effectOf<EFX::CreationRaysEffect>(0, 1);
             set<Core::FloatVariable>(*e, "Duration", 2.0f);
             set<Core::FloatVariable>(*e, "Frequency", 1000.0f);
             set<Core::FloatVariable>(*e, "LineSize", 4.0f);
             return Ref<EFX::Effect>(e);
         },
         1},
        {"creation squares", "content budget: creation squares",
         [] {
             auto e = effectOf<EFX::CreationQuadsEffect>(0, 1);
             set<Core::FloatVariable>(*e, "Duration", 2.0f);
             set<Core::FloatVariable>(*e, "Frequency", 1000.0f);
             return Ref<EFX::Effect>(e);
         },
         1},
        {"blocks", "content budget: blocks",
         [] {
             auto e = effectOf<EFX::BlocksEffect>(0, 4);
             set<Core::IntegerVariable>(*e, "Rows", 10);
             set<Core::IntegerVariable>(*e, "Cols", 10);
             return Ref<EFX::Effect>(e);
         },
         1},
        {"distort", "content budget: distort grid",
         [] {
             auto e = effectOf<EFX::DistortEffect>(0, 10);
             set<Core::IntegerVariable>(*e, "Rows", 4);
             set<Core::IntegerVariable>(*e, "Cols", 4);
             return Ref<EFX::Effect>(e);
         },
         5},
        {"tunnel", "content budget: tunnel mesh",
         [] {
             auto e = effectOf<EFX::TunnelEffect>(0, 10);
             set<Core::IntegerVariable>(*e, "Rows", 24);
             set<Core::IntegerVariable>(*e, "Cols", 16);
             return Ref<EFX::Effect>(e);
         },
         0.5f},
        {"diffusion", "content budget: diffusion grid",
         [] {
             auto e = effectOf<EFX::DiffusionEffect>(0, 10);
             set<Core::IntegerVariable>(*e, "Resolution", 4);
             return Ref<EFX::Effect>(e);
         },
         1},
        {"deformer", "content budget: deformer",
         [] {
             auto e = effectOf<EFX::DeformerEffect>(1, 2);
             set<Core::IntegerVariable>(*e, "Rows", 8);
             set<Core::IntegerVariable>(*e, "Cols", 8);
             set<Core::FloatVariable>(*e, "Radius", 0.3f);
             set<Core::FloatVariable>(*e, "Segments", 4.0f);
             return Ref<EFX::Effect>(e);
         },
         1.25f},
        {"bitmap explosion", "content budget: explosion particles",
         [] {
             auto e = effectOf<EFX::BitmapExplosionEffect>(0, 10);
             set<Core::StringVariable>(*e, "Particle", std::string("sprite"));
             return Ref<EFX::Effect>(e);
         },
         0},
        {"knife explosion", "content budget: knife explosion pieces",
         [] {
             auto e = effectOf<EFX::KnifeExplosionEffect>(0, 10);
             set<Core::IntegerVariable>(*e, "Knives", 6);
             return Ref<EFX::Effect>(e);
         },
         0},
    };
    return list;
}

// Each kind: built within the total it draws and holds its charge, once
// however often it is initialised (a read and the player both do); with all
// but less than its charge held elsewhere it builds and draws nothing, with
// one log line over two initialisations, and is whole again once the rest is
// given back. Its charge goes with it.
TEST_F(ContentTotal, PastTheTotalAnEffectBuildsAndDrawsNothing) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const int64_t before = Core::contentBytesHeld();
        int64_t charged = 0;
        {
            const Ref<EFX::Effect> e = kind.make();
            initialize(*e);
            charged = Core::contentBytesHeld() - before;
            EXPECT_GT(charged, 0);
            initialize(*e);
            EXPECT_EQ(Core::contentBytesHeld() - before, charged);
            EXPECT_TRUE(drawsAnything(*e, kind.t));
        }
        EXPECT_EQ(Core::contentBytesHeld(), before);

        const size_t lines = logLines(kind.refused);
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(Core::kContentBytes - before - charged + 1, "other content"));
        const Ref<EFX::Effect> refused = kind.make();
        initialize(*refused);
        initialize(*refused);
        EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes());
        EXPECT_FALSE(drawsAnything(*refused, kind.t));
        EXPECT_EQ(logLines(kind.refused), lines + 1);

        others.release();
        initialize(*refused);
        EXPECT_EQ(Core::contentBytesHeld(), before + charged);
        EXPECT_TRUE(drawsAnything(*refused, kind.t));
    }
}

} // namespace

// What an effect draws from client memory the driver copies and holds until
// the frame is filled: each grid kind's charge is its own data and that copy
// (four corners a cell or particle, or the mesh and its indices again), so a
// frame drawing grids stays within the content total. The deformer's strokes
// come on top of its grid.
TEST_F(ContentTotal, ChargesHoldTheDriversCopyOfWhatIsDrawn) {
    constexpr int64_t f = sizeof(float);
    const struct {
        const char* kind;
        int64_t own, drawn;
        bool exact;
    } cases[] = {
        {"diffusion", 5 * 5 * 2 * f, 4 * 4 * 4 * (2 + 2) * f, true},        // resolution 4
        {"distort", 5 * 5 * 2 * f, 4 * 4 * 4 * (2 + 2) * f, true},          // 4 x 4 cells (rest places not kept)
        {"deformer", 9 * 9 * 2 * f, 8 * 8 * 4 * (2 + 2) * f, false},        // 8 x 8 cells
        {"tunnel", 24 * 16 * (int64_t(sizeof(EFX::TunnelEffect::Vertex)) + 4 * 4), 0, true}, // drawn: the mesh again
        {"bitmap explosion", 8 * 8 * int64_t(sizeof(EFX::BitmapExplosionEffect::Particle)),
         8 * 8 * 4 * (4 + 2 + 3) * f, true}, // one particle a pixel of the 8 x 8 checker
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto kind = std::find_if(kinds().begin(), kinds().end(),
                                       [&](const Kind& k) { return std::string(k.name) == c.kind; });
        ASSERT_NE(kind, kinds().end());
        const int64_t before = Core::contentBytesHeld();
        const Ref<EFX::Effect> e = kind->make();
        initialize(*e);
        const int64_t charged = Core::contentBytesHeld() - before;
        const int64_t drawn = c.drawn ? c.drawn : c.own;
        if (c.exact)
            EXPECT_EQ(charged, c.own + drawn);
        else
            EXPECT_GE(charged, c.own + drawn);
    }
}
