// Large draws reach the driver in parts, and what it holds unfinished stays
// within the allowance; the picture is the one drawn whole. What the driver
// receives is watched at OpenGL's own entry points: this program's
// definitions of the draw calls, glVertex and glFinish take the place of the
// library's, and the fence calls' pointers are swapped while a test runs;
// each counts what is sent or finished and passes the call on.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/DrawWork.h"
#include "core/Variable.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "render/DriverQueue.h"
#include "tests/effects/LayerCanvas.h"

namespace {

// Vertices and indices sent while watching (or, with weigh, what an array
// draw holds binned), and how many of them the driver is known to have
// finished: all at glFinish, those sent before a fence once a wait for it
// returns.
struct Watch {
    bool on = false;
    int64_t total = 0, finished = 0, largest = 0;
    std::map<GLsync, int64_t> fences;
    std::function<int64_t(GLint first, GLsizei count)> weigh;

    void sent(int64_t n) {
        if (!on)
            return;
        total += n;
        largest = std::max(largest, total - finished);
    }
};
Watch g_watch;

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
void glFinish() {
    static const auto real = next<void (*)()>("glFinish");
    real();
    g_watch.finished = g_watch.total;
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto real = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    g_watch.sent(g_watch.weigh ? g_watch.weigh(first, count) : count);
    real(mode, first, count);
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static const auto real = next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    g_watch.sent(count);
    real(mode, count, type, indices);
}
void glVertex2f(GLfloat x, GLfloat y) {
    static const auto real = next<void (*)(GLfloat, GLfloat)>("glVertex2f");
    g_watch.sent(1);
    real(x, y);
}
}

namespace {

using Core::Ref;
using LayerCanvas::set;

PFNGLFENCESYNCPROC g_fenceSync;
PFNGLCLIENTWAITSYNCPROC g_clientWaitSync;

GLsync GLAPIENTRY watchedFenceSync(GLenum condition, GLbitfield flags) {
    const GLsync fence = g_fenceSync(condition, flags);
    g_watch.fences[fence] = g_watch.total;
    return fence;
}

GLenum GLAPIENTRY watchedClientWaitSync(GLsync fence, GLbitfield flags, GLuint64 timeout) {
    const GLenum result = g_clientWaitSync(fence, flags, timeout);
    const auto placed = g_watch.fences.find(fence);
    if ((result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) && placed != g_watch.fences.end())
        g_watch.finished = std::max(g_watch.finished, placed->second);
    return result;
}

class DriverQueueGL : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        g_fenceSync = std::exchange(__glewFenceSync, &watchedFenceSync);
        g_clientWaitSync = std::exchange(__glewClientWaitSync, &watchedClientWaitSync);
    }
    void TearDown() override {
        __glewFenceSync = g_fenceSync;
        __glewClientWaitSync = g_clientWaitSync;
        Rend::DriverQueue::setAllowance(Rend::DriverQueue::kAllowanceUnits);
        g_watch = Watch();
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
        Fixture::TearDown();
    }

    // The picture of draw with the allowance lifted, and with it at allowance
    // while watched.
    std::vector<uint32_t> drawn(const std::function<void()>& draw, int64_t allowance) {
        Rend::DriverQueue::setAllowance(allowance);
        clear(0, 0, 0, 0);
        Rend::DriverQueue::wait();
        auto weigh = std::move(g_watch.weigh);
        g_watch = Watch();
        g_watch.weigh = std::move(weigh);
        g_watch.on = allowance < std::numeric_limits<int64_t>::max();
        draw();
        g_watch.on = false;
        return picture();
    }
};

// A small allowance stands for the real one: each draw is many times larger,
// so that it is finished several times over.
// The tunnel sends one array of quad indices, the distort grid its quads
// vertex by vertex, a tentacle each joint's quad and outline, and a strip
// (the roads' and paper splines' kind) must begin each part on an even vertex
// with the two before it sent again; a range draw (a mesh's batch) of 16-bit
// indices goes in parts without it.
TEST_F(DriverQueueGL, LargeDrawsGoInFinishedPartsWithinTheAllowanceAndTheSamePicture) {
    LayerCanvas::addPicture("checker", 4, 4, LayerCanvas::checker());
    Ref<EFX::TunnelEffect> tunnel(new EFX::TunnelEffect);
    set<Core::StringVariable>(*tunnel, "Texture", std::string("checker"));
    set<Core::IntegerVariable>(*tunnel, "Rows", 96);
    set<Core::IntegerVariable>(*tunnel, "Cols", 64);
    tunnel->initializeTree();
    Ref<EFX::DistortEffect> distort(new EFX::DistortEffect);
    set<Core::StringVariable>(*distort, "Texture", std::string("checker"));
    set<Core::IntegerVariable>(*distort, "Rows", 60);
    set<Core::IntegerVariable>(*distort, "Cols", 80);
    distort->initializeTree();
    // Joints drawn one by one, each its quad and outline under its own
    // matrix: large quads overlapping along the chain.
    Ref<EFX::TentacleEffect> tentacle(new EFX::TentacleEffect);
    set<Core::StringVariable>(*tentacle, "Texture", std::string("checker"));
    set<Core::IntegerVariable>(*tentacle, "Num. Joints", 96);
    set<Core::FloatVariable>(*tentacle, "Start Size", 400.0f);
    set<Core::FloatVariable>(*tentacle, "End Size", 200.0f);
    tentacle->initializeTree();
    // Thin triangles fanning across the canvas, each in its own colour, so
    // that a triangle lost, doubled or turned at a part's seam shows.
    std::vector<float> strip;
    for (int k = 0; k < 701; ++k) {
        const float x = -1.0f + 2.0f * float(k / 2) / 350.0f;
        strip.insert(strip.end(), {x, k % 2 ? 0.9f : -0.9f, float(k % 7) / 6, float(k % 5) / 4, float(k % 3) / 2});
    }
    const GLsizei strips = GLsizei(strip.size() / 5);
    // The strip's triangles as a list of 16-bit indices, each turned as the
    // strip turns it.
    std::vector<uint16_t> triangles;
    for (int k = 0; k + 2 < strips; ++k)
        triangles.insert(triangles.end(), {uint16_t(k + k % 2), uint16_t(k + 1 - k % 2), uint16_t(k + 2)});
    // Sends the strip's vertices in plain colours, whatever tests before left on.
    const auto plain = [&](const std::function<void()>& send) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        for (GLenum state :
             {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_STENCIL_TEST,
              GL_SCISSOR_TEST})
            glDisable(state);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glVertexPointer(2, GL_FLOAT, 5 * sizeof(float), strip.data());
        glColorPointer(3, GL_FLOAT, 5 * sizeof(float), strip.data() + 2);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        send();
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glPopAttrib();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    };
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"tunnel",
         [&] {
             tunnel->update(1.5f);
             tunnel->draw(&app, 1.5f);
         }},
        {"distort grid",
         [&] {
             distort->update(2.0f);
             distort->draw(&app, 2.0f);
         }},
        {"tentacle",
         [&] {
             tentacle->update(1.0f);
             tentacle->draw(&app, 1.0f);
         }},
        {"triangle strip", [&] { plain([&] { Rend::DriverQueue::drawArrays(GL_TRIANGLE_STRIP, 0, strips); }); }},
        {"indexed triangles in a range",
         [&] {
             plain([&] {
                 Rend::DriverQueue::drawRangeElements(GL_TRIANGLES, 0, GLuint(strips - 1), GLsizei(triangles.size()),
                                                      GL_UNSIGNED_SHORT, triangles.data());
             });
         }},
    };
    constexpr int64_t kAllowance = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::beginFrame();
        const std::vector<uint32_t> whole = drawn(c.draw, std::numeric_limits<int64_t>::max());
        Core::beginFrame();
        const std::vector<uint32_t> parts = drawn(c.draw, kAllowance);
        EXPECT_GT(g_watch.total, 5 * kAllowance);
        EXPECT_LE(g_watch.largest, kAllowance);
        const auto lit = std::count_if(whole.begin(), whole.end(), [](uint32_t p) { return (p >> 8) != 0; });
        EXPECT_GT(lit, LayerCanvas::kCanvasWidth * LayerCanvas::kCanvasHeight / 4);
        EXPECT_TRUE(parts == whole);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// What is in flight stays within the allowance whatever the primitives bin
// into: points and lines one tile or two, small triangles and quads too,
// triangles covering the canvas every tile. The watch weighs what each draw
// holds from its vertices as drawn: its primitives' units (a point two, a
// line its two vertices, a triangle three, a quad two triangles), and a sixth
// of a unit for each tile past four that a primitive's box on the canvas
// reaches. The
// covering triangles are drawn as meshes are, under the pixels each fills.
TEST_F(DriverQueueGL, WhatIsInFlightStaysWithinTheAllowanceForEveryKindOfPrimitive) {
    struct Vertex {
        float x, y, r, g, b;
    };
    struct Case {
        const char* name;
        GLenum mode;
        int size;      // vertices a primitive
        int64_t units; // a primitive's
        double pixels; // what each fills, for the covering triangles
        std::vector<Vertex> vertices;
    };
    uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    // count primitives of size vertices within reach (in clip units) of a
    // spot anywhere on the canvas, each in its own colour.
    const auto scattered = [&](int count, int size, float reach) {
        std::vector<Vertex> v;
        for (int k = 0; k < count; ++k) {
            const float x = 1.8f * next() - 0.9f, y = 1.8f * next() - 0.9f;
            const float r = next(), g = next(), b = next();
            for (int c = 0; c < size; ++c)
                v.push_back({x + reach * next(), y + reach * next(), r, g, b});
        }
        return v;
    };
    // Triangles reaching past every edge of the canvas, so that each covers
    // it whole, in colours of their own.
    std::vector<Vertex> covering;
    for (int k = 0; k < 64; ++k) {
        const float r = float(k % 4) / 3, g = float(k % 5) / 4, b = float(k % 7) / 6;
        covering.insert(covering.end(),
                        {{-1.5f, -1.5f, r, g, b}, {4.0f, -1.5f, r, g, b}, {-1.5f, 4.0f, r, g, b}});
    }
    std::vector<Case> cases = {
        {"points", GL_POINTS, 1, Core::kPointUnits, 0, scattered(600, 1, 0)},
        {"lines", GL_LINES, 2, 2, 0, scattered(600, 2, 0.02f)},
        {"small triangles", GL_TRIANGLES, 3, 3, 0, scattered(400, 3, 0.02f)},
        {"small quads", GL_QUADS, 4, 6, 0, scattered(300, 4, 0.02f)},
        {"covering triangles", GL_TRIANGLES, 3, 3,
         double(LayerCanvas::kCanvasWidth) * LayerCanvas::kCanvasHeight, covering},
    };
    constexpr int64_t kAllowance = 120;
    constexpr int kTile = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sixths of a unit, for the tiles' share.
        g_watch.weigh = [&c](GLint first, GLsizei count) {
            int64_t sixths = 0;
            for (GLint p = first; p + c.size <= first + count; p += c.size) {
                float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
                for (int k = 0; k < c.size; ++k) {
                    const Vertex& v = c.vertices[size_t(p + k)];
                    x0 = std::min(x0, v.x);
                    x1 = std::max(x1, v.x);
                    y0 = std::min(y0, v.y);
                    y1 = std::max(y1, v.y);
                }
                const auto tile = [](float at, int pixels) {
                    return std::clamp(int((at + 1) / 2 * float(pixels)), 0, pixels - 1) / kTile;
                };
                const int64_t tiles =
                    int64_t(tile(x1, LayerCanvas::kCanvasWidth) - tile(x0, LayerCanvas::kCanvasWidth) + 1) *
                    (tile(y1, LayerCanvas::kCanvasHeight) - tile(y0, LayerCanvas::kCanvasHeight) + 1);
                sixths += Rend::DriverQueue::kTilesPerUnit * c.units + std::max<int64_t>(tiles - 4, 0);
            }
            return sixths;
        };
        const auto draw = [&] {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POINT_BIT);
            for (GLenum state : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST,
                                 GL_LIGHTING, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_POINT_SMOOTH})
                glDisable(state);
            glPointSize(1);
            glUseProgram(0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &c.vertices[0].x);
            glColorPointer(3, GL_FLOAT, sizeof(Vertex), &c.vertices[0].r);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            {
                const Rend::DriverQueue::Coverage coverage(c.pixels);
                Rend::DriverQueue::drawArrays(c.mode, 0, GLsizei(c.vertices.size()));
            }
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glPopAttrib();
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        };
        const std::vector<uint32_t> whole = drawn(draw, std::numeric_limits<int64_t>::max());
        const std::vector<uint32_t> parts = drawn(draw, kAllowance);
        EXPECT_GT(g_watch.total, 5 * Rend::DriverQueue::kTilesPerUnit * kAllowance);
        EXPECT_LE(g_watch.largest, Rend::DriverQueue::kTilesPerUnit * kAllowance);
        EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](uint32_t p) { return (p >> 8) != 0; }));
        EXPECT_TRUE(parts == whole);
    }
    g_watch.weigh = nullptr;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
