/*
 * Checks the renderer's bookkeeping that works without a window or GL context: which renderer is
 * the current instance, the switch that skips a run, the mask of enabled states and the statistics
 * counters. The tests drive a subclass whose hooks do nothing but raise one shared counter, so a
 * count of 0 proves that no hook ran. Renderers register themselves on construction and leave on
 * destruction, so a renderer that outlives its test would upset the instance test, which starts by
 * expecting none.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "render/ApplicationAdapter.h"

namespace {

// Counts every hook; never opens a window unless run.
class CountingApp : public Rend::ApplicationAdapter {
public:
    int hooks = 0;
    void onInit() override { ++hooks; }
    void onExit() override { ++hooks; }
    void update(float) override { ++hooks; }
    void render() override { ++hooks; }
    void onResize(int, int) override { ++hooks; }
};

TEST(Renderer, InstanceIsTheLatestRendererAndGoesWithIt)
{
    EXPECT_EQ(Rend::Renderer::instance(), nullptr);
    auto first = std::make_unique<CountingApp>();
    EXPECT_EQ(Rend::Renderer::instance(), first.get());
    auto second = std::make_unique<CountingApp>();
    EXPECT_EQ(Rend::Renderer::instance(), second.get());
    // The destructor may clear the instance just when it points to the renderer being destroyed;
    // clearing it regardless would lose the second one here.
    first.reset(); // not the instance: leaves it alone
    EXPECT_EQ(Rend::Renderer::instance(), second.get());
    second.reset();
    EXPECT_EQ(Rend::Renderer::instance(), nullptr);
}

TEST(Renderer, SkipRunOpensNoWindowAndCallsNoHook)
{
    CountingApp app;
    Rend::WindowSettings settings;
    settings.skipRun = true;
    // The settings must be in place before run, which reads skipRun.
    app.setSettings(settings);
    app.run();
    EXPECT_EQ(app.hooks, 0);
    EXPECT_EQ(app.getWindow(), nullptr);
    // SDL_WasInit returns those of the requested subsystems that are initialised, so 0 means video
    // was never started.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(Renderer, StateEnableMask)
{
    CountingApp app;
    // All 14 bits, 0 to 13, start set. The table below reaches bits 0 to 12, and the program state
    // takes two of them.
    EXPECT_EQ(app.getStateMask(), 0x3fff);
    using Setter = void (Rend::Renderer::*)(bool);
    using Getter = bool (Rend::Renderer::*)() const;
    const struct {
        Setter enable;
        Getter isEnabled;
        int bits;
    } kinds[] = {
        {&Rend::Renderer::enableAlphaState, &Rend::Renderer::isAlphaStateEnabled, 1 << 0},
        {&Rend::Renderer::enableBlendState, &Rend::Renderer::isBlendStateEnabled, 1 << 1},
        {&Rend::Renderer::enableCullState, &Rend::Renderer::isCullStateEnabled, 1 << 2},
        {&Rend::Renderer::enableDitherState, &Rend::Renderer::isDitherStateEnabled, 1 << 3},
        {&Rend::Renderer::enableFogState, &Rend::Renderer::isFogStateEnabled, 1 << 4},
        {&Rend::Renderer::enableLogicOpState, &Rend::Renderer::isLogicOpStateEnabled, 1 << 5},
        {&Rend::Renderer::enableMaterialState, &Rend::Renderer::isMaterialStateEnabled, 1 << 6},
        {&Rend::Renderer::enablePolygonState, &Rend::Renderer::isPolygonStateEnabled, 1 << 7},
        {&Rend::Renderer::enableStencilState, &Rend::Renderer::isStencilStateEnabled, 1 << 8},
        {&Rend::Renderer::enableTextureState, &Rend::Renderer::isTextureStateEnabled, 1 << 9},
        {&Rend::Renderer::enableZBufferState, &Rend::Renderer::isZBufferStateEnabled, 1 << 10},
        {&Rend::Renderer::enableProgramState, &Rend::Renderer::isProgramStateEnabled, (1 << 11) | (1 << 12)},
    };
    for (const auto& kind : kinds) {
        // Each setter is tried from both extremes, so one that touches a foreign bit shows up. For
        // the program state, clearing 0x1800 from 0x3fff leaves 0x27ff, and setting it from
        // nothing gives 0x1800.
        app.enableAllStates();
        (app.*kind.enable)(false);
        EXPECT_EQ(app.getStateMask(), 0x3fff & ~kind.bits);
        EXPECT_FALSE((app.*kind.isEnabled)());
        app.disableAllStates();
        (app.*kind.enable)(true);
        EXPECT_EQ(app.getStateMask(), kind.bits);
        EXPECT_TRUE((app.*kind.isEnabled)());
    }
}

TEST(Renderer, StatisticsCountUntilReset)
{
    CountingApp app;
    // The counts add up, 1 + 2 = 3 objects, and are independent: 300 indices don't raise the
    // triangle count by themselves.
    app.countObjects(1);
    app.countIndices(300);
    app.countTriangles(100);
    app.countObjects(2);
    app.countVertices(7);
    EXPECT_EQ(app.getObjectCount(), 3);
    EXPECT_EQ(app.getVertexCount(), 7);
    EXPECT_EQ(app.getIndexCount(), 300);
    EXPECT_EQ(app.getTriangleCount(), 100);
    app.resetStatistics();
    EXPECT_EQ(app.getObjectCount() + app.getVertexCount() + app.getIndexCount() + app.getTriangleCount(), 0);
}

} // namespace
