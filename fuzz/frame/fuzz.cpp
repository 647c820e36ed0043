// Reads a production from arbitrary bytes as the player reads its package (a
// plain ".vqc": pictures, fonts, programs, textures and materials, meshes,
// scenes and the track), the heap it holds checked against its charge, then
// plays its track with the context of a hidden 64 x 64 window current for a
// few frames at times spread over its interval, each updated and drawn as the
// player's frame is, within the frame budgets: the draw paths, the drawn-work
// ledger and the fill meter meet stored content.
// Every input starts from empty libraries, a fresh generator and budgets, and
// the OpenGL state the process started with, so that no input draws with what
// an earlier one left. Without a display the package is only read.
#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "core/Log.h"
#include "core/VQCFormat.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/Images.h"
#include "fuzz/support/Window.h"
#include "image/ImageManager.h"
#include "math/CRand.h"
#include "math/Perlin.h"
#include "math/Random.h"
#include "player/Libraries.h"
#include "render/ApplicationAdapter.h"

QM_FUZZ_GL_LEAK_SUPPRESSIONS

namespace {

constexpr int kSize = 64;
constexpr int kFrames = 3;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// The first track the package holds.
Core::Ref<EFX::Track> trackOf(const Core::VQCFormat& package) {
    for (const auto& entry : package.getEntries())
        if (const auto* resource = dynamic_cast<const EFX::TrackResource*>(entry.resource.get()))
            if (resource->getTrack())
                return resource->getTrack();
    return {};
}

// The time of frame i of kFrames, spread over the interval from its begin; from
// 0 where the interval gives no finite time.
float frameTime(const EFX::Interval& interval, int i) {
    const float begin = interval.getBegin(), end = interval.getEnd();
    const float t = begin + (end - begin) * float(i) / float(kFrames);
    return std::isfinite(t) ? t : float(i);
}

// One frame as the player draws it: the budgets whole again, the track updated,
// then the buffers cleared, the viewport, matrices and states reset and the
// track drawn.
void drawFrame(App& app, EFX::Track& track, float t) {
    Core::beginFrame();
    app.setAnimationTime(t);
    track.update(t);
    app.beginTrackFrame();
    track.draw(&app, t);
    glDepthMask(GL_TRUE);
}

// Matrix stacks back to one identity matrix each (every texture unit's too),
// and what the attribute stacks saved at the input's start put back.
void restoreGLState(GLint textureUnits) {
    for (GLint depth = 0; glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth), depth > 0;)
        glPopAttrib();
    for (GLint depth = 0; glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth), depth > 0;)
        glPopClientAttrib();
    const auto unwind = [](GLenum mode, GLenum depthQuery) {
        glMatrixMode(mode);
        GLint depth = 1;
        glGetIntegerv(depthQuery, &depth);
        for (; depth > 1; --depth)
            glPopMatrix();
        glLoadIdentity();
    };
    for (GLint unit = textureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        unwind(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH);
    }
    unwind(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
    unwind(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);
    // Bindings that no attribute group holds.
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        glBindBuffer(target, 0);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Libraries::registerClasses();
        // A closed log: lines are dropped instead of flushed to disk one by one.
        Core::Log::destroyInstance();
        return true;
    }();
    (void)registered;
    static const FuzzSupport::Window window("fuzz_frame", kSize);
    static GLint textureUnits = 1;
    static const Rend::GLExtensions extensions = [] {
        if (!window.context)
            return Rend::GLExtensions();
        window.makeCurrent(true);
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &textureUnits);
        return Rend::GLExtensions::fromCurrentContext();
    }();

    Libraries::init();
    FuzzSupport::addPictures(Img::ImageManager::instance());
    Math::seedRandom(1);
    Math::resetCRand();
    Math::Perlin::instance().init(0);
    Core::FrameBudget::resetAll();
    Core::DrawWork::reset();
    // A renderer of its own for every input, as the player has one: what a
    // renderer keeps (its default states, lights, programs, targets) goes with it.
    std::optional<App> app;
    if (window.context) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        app.emplace();
        app->setExtensions(extensions);
        app->resizeWindow(kSize, kSize);
    }
    {
        Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
        try {
            std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
            // As the player starts it: every name the timeline uses is read
            // now. The driver compiles programs and copies uploads on this
            // thread, whose heap the check counts: the package is read with
            // no context current, so that what the read makes is all the
            // check sees, and its GPU work waits for the first frame.
            Core::Ref<EFX::Track> track;
            window.makeCurrent(false);
            FuzzSupport::checkHeld("production", [&] {
                package->read(in);
                track = trackOf(*package);
                if (track)
                    track->initializeTree();
            });
            window.makeCurrent(true);
            if (track) {
                for (int i = 0; app && i < kFrames; ++i)
                    drawFrame(*app, *track, frameTime(track->getInterval(), i));
            }
        } catch (const std::runtime_error&) {
            window.makeCurrent(true);
        }
        // The package and its track go with the context current, which their
        // textures, buffers and programs are deleted in.
    }
    // In the player's order: the libraries, then the renderer's objects.
    Libraries::destroyLibraries();
    if (app) {
        app.reset();
        restoreGLState(textureUnits);
    }
    return 0;
}
