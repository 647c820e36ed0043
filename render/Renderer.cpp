/*
 * Runs the frame loop and holds the platform-neutral part of the renderer: start and exit hooks,
 * resource release, payment for draws, the particle buffer, viewport, clears and matrices. A draw
 * is first paid for from the frame's work budget, which yields a yes or no or a share; drawBatches
 * then sends that share of each batch. The viewport setters record their values, send them to
 * OpenGL and apply the current camera again. Live renderers form a linked list, so that a dying
 * camera can be dropped by all of them. The OpenGL calls need a current context, so the loop stops
 * drawing once a quit is posted.
 */
#include "render/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "core/Log.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/FillMeter.h"
#include "render/GLError.h"
#include "render/GLSLProgram.h"
#include "render/IndexBatch.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace Rend {

namespace {
Renderer* g_instance = nullptr;
// The first of the renderers that exist. A plain pointer with nothing to
// destroy, so cameras freed late in shutdown still find a valid (empty) list.
// Renderers and scenes live on the main thread, which alone walks it.
Renderer* g_firstLive = nullptr;

// Whether drawBatches sends a batch: an empty one, or one whose indices lie
// within the mesh's vertices.
bool sends(const IndexBatch& batch, uint32_t vertexCount)
{
    // Indices count from zero, so with 24 vertices a highest index of 23 passes and 24 does not.
    return batch.getCount() == 0 || batch.getMaxIndex() < vertexCount;
}

// Whether a material runs a program of its own, which lights (if it does) by
// itself: an enabled program state naming a program.
bool runsProgram(const Shader* material)
{
    if (!material)
        return false;
    // An enabled program state that names no program does not settle the answer; the scan goes on
    // to the next state.
    for (const Core::Ref<State>& state : material->getStates())
        if (state && state->getType() == StateType::Program && state->isEnabled() &&
            static_cast<const ProgramState&>(*state).getProgram())
            return true;
    return false;
}
}

Renderer::Renderer() : m_particleBuffer(std::make_unique<BufferObject>())
{
    createDefaultStates();
    g_instance = this;
    // The new renderer becomes the head of the list. Its own m_previousLive stays null, which is
    // how the destructor knows that it must move g_firstLive.
    m_nextLive = g_firstLive;
    if (g_firstLive)
        g_firstLive->m_previousLive = this;
    g_firstLive = this;
}

Renderer::~Renderer()
{
    releaseResources();
    // A renderer that is not the instance leaves the pointer alone. When the instance goes, the
    // pointer becomes null even if an older renderer is still alive.
    if (g_instance == this)
        g_instance = nullptr;
    (m_previousLive ? m_previousLive->m_nextLive : g_firstLive) = m_nextLive;
    if (m_nextLive)
        m_nextLive->m_previousLive = m_previousLive;
}

Renderer* Renderer::instance() { return g_instance; }

void Renderer::forgetCamera(const SG::Camera* camera) {
    // The walk does not stop at the first match, since several renderers may hold the same camera.
    for (Renderer* renderer = g_firstLive; camera && renderer; renderer = renderer->m_nextLive)
        if (renderer->m_camera == camera)
            renderer->m_camera = nullptr;
}

void Renderer::setWindowTitle(const std::string&) {}

void Renderer::run()
{
    if (m_settings.skipRun)
        return;
    // Cleared before init, because init runs the start hooks and one of them may close the window;
    // clearing it later would lose that request.
    m_quitPosted = false;
    init();
    // A window closed during init has taken its context along, so the query below must not run
    // then.
    if (!m_quitPosted) {
        m_textureUnitCount = 1;
        if (hasExtension("GL_ARB_multitexture")) {
            GLint units = 0;
            glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            REND_CHECK_GL("Rend::Renderer::run");
            // A driver that reports 0 units gives 1, and one that reports 32 gives 8, the size of
            // the texture unit array.
            m_textureUnitCount = std::clamp(units, 1, 8);
        }
    }
    // Reset after init, so that the time spent in loading does not count towards the first step.
    resetTimer();
    while (processMessages()) {
        Core::beginFrame();
        // When waiting for events, the clock and update stand still, but the pass still renders
        // and swaps.
        if (!m_settings.waitForEvents) {
            updateTimer();
            update(static_cast<float>(getTime()));
        }
        // A hook that closed the window took the context with it: nothing is drawn or
        // swapped, and the next pump ends the loop.
        if (m_quitPosted)
            continue;
        render();
        if (m_quitPosted)
            continue;
        swapBuffers();
    }
}

void Renderer::initExtensions()
{
    // The error loop further down stops after 16 reads, because glGetError can keep returning an
    // error when no context is current.
    const GLenum status = initGLEntryPoints();
    if (status != GLEW_OK) {
        // The message is fixed; GLEW's own reason goes to the log for diagnosis.
        Core::Log::instance().write(std::string("glewInit: ") +
                                    reinterpret_cast<const char*>(glewGetErrorString(status)));
        throw std::runtime_error("glewInit() failed");
    }
    // GLEW's probing can leave an error behind that is not the application's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    setExtensions(GLExtensions::fromCurrentContext());
    m_extensions.checkRequired();
    if (m_settings.samples > 1) {
        glEnable(GL_MULTISAMPLE);
        REND_CHECK_GL("Rend::Renderer::init");
    }
}

void Renderer::runStartHooks()
{
    // Set before the call, so that a window closed from inside onInit still gets its onExit.
    m_initHookRan = true;
    onInit();
    if (!m_quitPosted)
        onResize(m_windowWidth, m_windowHeight);
}

void Renderer::runExitHook()
{
    if (!m_initHookRan)
        return;
    // Cleared before the call, so that a close from within onExit, or a later shutdown, does not
    // run the hook twice.
    m_initHookRan = false;
    onExit();
}

void Renderer::releaseResources()
{
    // Owned GPU objects and states are freed here, in this order: default states,
    // texture units, current camera, light slots, programs, particle buffer, render
    // targets. Nothing here may log or look up a registry: the exit hook has already
    // destroyed them.
    for (auto& state : m_defaultStates)
        state = nullptr;
    for (auto& texture : m_textureUnits)
        texture = nullptr;
    m_camera = nullptr;
    // The slot count and mask keep their values; the next addLight sizes the
    // slots again. The array's storage goes too.
    std::vector<SG::Light*>().swap(m_lightSlots);
    m_currentProgram = nullptr;
    m_programBound = false;
    // The name index describes positions in this list, so the two are emptied together.
    m_programs.clear();
    m_programIndex.reset();
    m_particleBuffer.reset(); // deletes its GL buffer only when one was created
    m_particleCharge.release();
    m_particleVertexCount = 0;
    m_particleVertexCapacity = 0;
    releaseRenderTargets();
}

// Uses the same test as drawBatches, so that batches which will be skipped are not paid for.
int64_t Renderer::batchUnits(const std::vector<IndexBatch>& batches, uint32_t vertexCount)
{
    int64_t units = 0;
    for (const IndexBatch& batch : batches)
        if (sends(batch, vertexCount))
            units += batch.getCount();
    return units;
}

int64_t Renderer::litBatchUnits(const std::vector<IndexBatch>& batches, uint32_t vertexCount) const
{
    const int lights = vertexLights();
    if (lights == 0)
        return batchUnits(batches, vertexCount);
    // Two sums are kept because the lighting cost applies just to the indices of materials without
    // a program; the others are added at their plain count.
    int64_t programmed = 0, lit = 0;
    for (const IndexBatch& batch : batches) {
        if (!sends(batch, vertexCount))
            continue;
        (runsProgram(batch.getShader().get()) ? programmed : lit) += batch.getCount();
    }
    return programmed + Core::litIndices(lit, lights);
}

int Renderer::vertexLights() const
{
    // An empty mask answers without a GL call; otherwise the lighting switch is asked of OpenGL
    // itself. A mask of binary 101 with lighting on gives 2.
    if (m_lightMask == 0 || !glIsEnabled(GL_LIGHTING))
        return 0;
    return std::popcount(m_lightMask);
}

bool Renderer::payDraw(const void* key, int64_t units)
{
    // The draw call's own cost is added here, so callers pass the units without it, and a draw of
    // 0 units still costs something.
    return Core::DrawWork::copy(key, units + Core::kDrawCallUnits, m_animationTime);
}

bool Renderer::passOver(const void* key)
{
    return Core::DrawWork::passOver(key, 1, m_animationTime);
}

bool Renderer::payDraw(const void* key, int64_t units, const FillShape& shape)
{
    // A copy passed over has already been tallied, so it must not be paid again below.
    if (passOver(key))
        return false;
    return payDraw(key, units + FillMeter(shape).units());
}

double Renderer::payShare(const void* key, int64_t units, int64_t fill)
{
    return payShareOf(key, units + Core::kDrawCallUnits + fill, fill);
}

double Renderer::payShareOf(const void* key, int64_t each, int64_t fill)
{
    // Up to this fill the copy is drawn whole or not at all. Above it, a partial grant becomes a
    // fraction: 250 units granted of 1000 asked give 0.25.
    if (fill <= Core::kShareFillUnits)
        return Core::DrawWork::copy(key, each, m_animationTime) ? 1.0 : 0.0;
    const int64_t granted = Core::DrawWork::share(key, each, m_animationTime);
    if (granted <= 0)
        return 0.0;
    return granted >= each ? 1.0 : double(granted) / double(each);
}

double Renderer::payShare(const void* key, int64_t units, const FillShape& shape)
{
    if (passOver(key))
        return 0.0;
    return payShare(key, units, FillMeter(shape).units());
}

double Renderer::payIndexed(const void* key, int64_t indices, int64_t fill)
{
    // The fill goes in twice: once as part of the copy's price, and once for payShareOf to decide
    // whether the copy may be thinned.
    return payShareOf(key, Core::meshCopyUnits(Core::litIndices(indices, vertexLights()), fill), fill);
}

double Renderer::payIndexed(const void* key, int64_t indices, const FillShape& shape)
{
    if (passOver(key))
        return 0.0;
    return payIndexed(key, indices, FillMeter(shape).units());
}

uint32_t Renderer::shareOf(uint32_t count, double share, bool first)
{
    // A full share returns the count untouched, even when it is no multiple of 3. Written as a
    // negation, the test also sends a NaN share this way.
    if (!(share < 1.0))
        return count;
    if (!(share > 0.0))
        return 0;
    // Rounds down to whole triangles: 30 indices at a share of 0.55 are 10 triangles, 5.5 of them
    // cut to 5, so 15 indices. 12 indices at 0.1 come to 0, which the next step raises to 3 for
    // the first batch.
    const uint32_t n = uint32_t(double(count / 3) * share) * 3;
    // A mesh given any share shows at least one triangle.
    return n == 0 && first && count >= 3 ? 3 : n;
}

void Renderer::drawBatches(const std::vector<IndexBatch>& batches, uint32_t vertexCount, double share,
                           int64_t fill)
{
    // Counted from the full batches, not the share, because fill describes the whole copy too;
    // their quotient is the mean number of pixels per triangle.
    const int64_t triangles = batchUnits(batches, vertexCount) / 3;
    const DriverQueue::Coverage coverage(
        triangles > 0 ? double(fill) * FillMeter::pixelsPerUnit() / double(triangles) : 0.0);
    bool first = true;
    for (const IndexBatch& batch : batches) {
        if (!sends(batch, vertexCount))
            continue;
        const uint32_t count = shareOf(batch.getCount(), share, first);
        // A batch thinned to nothing is left out, whereas one that was empty from the start still
        // reaches draw.
        if (count == 0 && batch.getCount() != 0)
            continue;
        batch.draw(*this, count);
        // Stays true until a batch has sent indices, so an empty batch, or one too small for a
        // triangle, passes the guaranteed triangle on to the next.
        first = first && count == 0;
    }
}

bool Renderer::reserveParticleVertices(unsigned n)
{
    m_particleVertexCount = 0;
    if (!m_particleBuffer || n > kMaxParticleVertices)
        return false;
    // The buffer is reused when it is large enough: with room for 100 vertices, a request for 60
    // keeps it and its capacity of 100.
    if (static_cast<unsigned>(m_particleVertexCapacity) >= n && m_particleBuffer->exists())
        return m_particleBuffer->bind();
    // Zeroed before the old buffer goes, so that a failure below leaves no claim to room that no
    // longer exists.
    m_particleVertexCapacity = 0;
    m_particleBuffer->destroy();
    if (!m_particleCharge.take(int64_t(n) * kParticleVertexBytes, "particle vertex buffer"))
        return false;
    if (!m_particleBuffer->create(BufferObject::kArrayBuffer, false) || !m_particleBuffer->bind()) {
        // The room was charged before the buffer was made, so the charge is given back when
        // creating or binding fails.
        m_particleCharge.release();
        return false;
    }
    // Null data allocates the storage without filling it. The limit on n keeps the size at or
    // below 4194304 * 64 = 268435456 bytes, which fits an int.
    m_particleBuffer->setData(static_cast<int>(n) * kParticleVertexBytes, nullptr, BufferObject::kDynamicDraw);
    m_particleVertexCapacity = static_cast<int>(n);
    return true;
}

void Renderer::resizeWindow(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
    glViewport(0, 0, width, height);
    REND_CHECK_GL("Rend::Renderer::resizeWindow");
    if (m_camera)
        setCamera(m_camera);
}

void Renderer::setViewport(int x, int y, int width, int height)
{
    m_viewportX = x;
    m_viewportY = y;
    m_viewportWidth = width;
    m_viewportHeight = height;
    glViewport(x, y, width, height);
    REND_CHECK_GL("Rend::Renderer::setViewport");
    // The viewport alone does not confine glClear; the scissor does, so clears stay inside the
    // rectangle as well.
    glEnable(GL_SCISSOR_TEST);
    REND_CHECK_GL("Rend::Renderer::setViewport");
    glScissor(x, y, width, height);
    REND_CHECK_GL("Rend::Renderer::setViewport");
    if (m_camera)
        setCamera(m_camera);
}

void Renderer::beginTrackFrame()
{
    setClearColor(0, 0, 0, 1);
    setClearAccumulationColor(0, 0, 0, 1);
    setClearDepthValue(1);
    setClearStencilValue(0);
    clearBuffers(kClearColor | kClearDepth | kClearStencil);
    // After the clear, so that a scissor the last frame left on still limits it.
    resetViewport();
    // Follows resetViewport, which may apply the current camera and so load its matrices over
    // these identities.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Must come before resetStates, because the state setters skip a kind whose bit in the mask is
    // clear.
    enableAllStates();
    resetStates();
}

void Renderer::resetViewport()
{
    m_viewportX = 0;
    m_viewportY = 0;
    m_viewportWidth = m_windowWidth;
    m_viewportHeight = m_windowHeight;
    glViewport(0, 0, m_windowWidth, m_windowHeight);
    REND_CHECK_GL("Rend::Renderer::resetViewport");
    glDisable(GL_SCISSOR_TEST);
    REND_CHECK_GL("Rend::Renderer::resetViewport");
    if (m_camera)
        setCamera(m_camera);
}

void Renderer::getViewport(int& x, int& y, int& width, int& height) const
{
    x = m_viewportX;
    y = m_viewportY;
    width = m_viewportWidth;
    height = m_viewportHeight;
}

void Renderer::setClearColor(float r, float g, float b, float a)
{
    m_clearColor[0] = r;
    m_clearColor[1] = g;
    m_clearColor[2] = b;
    m_clearColor[3] = a;
    glClearColor(r, g, b, a);
    REND_CHECK_GL("Rend::Renderer::setClearColor");
}

void Renderer::setClearDepthValue(float depth)
{
    m_clearDepth = depth;
    glClearDepth(depth);
    REND_CHECK_GL("Rend::Renderer::setClearDepthValue");
}

void Renderer::setClearStencilValue(int value)
{
    m_clearStencil = value;
    glClearStencil(value);
    REND_CHECK_GL("Rend::Renderer::setClearStencilValue");
}

void Renderer::setClearAccumulationColor(float r, float g, float b, float a)
{
    m_clearAccumulationColor[0] = r;
    m_clearAccumulationColor[1] = g;
    m_clearAccumulationColor[2] = b;
    m_clearAccumulationColor[3] = a;
}

void Renderer::clearColorBuffer()
{
    glClear(GL_COLOR_BUFFER_BIT);
    REND_CHECK_GL("Rend::Renderer::clearColorBuffer");
}

void Renderer::clearDepthBuffer()
{
    glClear(GL_DEPTH_BUFFER_BIT);
    REND_CHECK_GL("Rend::Renderer::clearDepthBuffer");
}

void Renderer::clearStencilBuffer()
{
    glClear(GL_STENCIL_BUFFER_BIT);
    REND_CHECK_GL("Rend::Renderer::clearStencilBuffer");
}

void Renderer::clearAccumulationBuffer()
{
    glClear(GL_ACCUM_BUFFER_BIT);
    REND_CHECK_GL("Rend::Renderer::clearAccumulationBuffer");
}

void Renderer::clearBuffers(int flags)
{
    // The flags have their own values and are translated one by one: 5 selects colour and stencil.
    // Unknown bits are ignored. OpenGL's scissor and write masks still limit what is cleared.
    GLbitfield mask = 0;
    if (flags & kClearColor)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & kClearDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & kClearStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (flags & kClearAccumulation)
        mask |= GL_ACCUM_BUFFER_BIT;
    glClear(mask);
    REND_CHECK_GL("Rend::Renderer::clearBuffers");
}

void Renderer::setMatrixMode(int mode)
{
    // The order follows the MatrixMode values, so 1 picks GL_MODELVIEW.
    static constexpr GLenum kModes[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
    if (mode < 0 || mode > 2)
        return;
    glMatrixMode(kModes[mode]);
    REND_CHECK_GL("Rend::Renderer::setMatrixMode");
}

void Renderer::pushMatrix(const Math::Matrix4& m)
{
    // OpenGL reads the array column by column, so the row-ordered matrix is transposed first: a
    // translation at elements 3, 7 and 11 moves to 12, 13 and 14.
    const Math::Matrix4 columns = m.transposed();
    // Each texture unit has a matrix stack of its own, so unit 0 is selected first; it is still
    // active afterwards.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    REND_CHECK_GL("Rend::Renderer::pushMatrix");
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMultMatrixf(columns.data());
    REND_CHECK_GL("Rend::Renderer::pushMatrix");
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(columns.data());
    REND_CHECK_GL("Rend::Renderer::pushMatrix");
    m_modelMatrix = m;
}

void Renderer::popMatrix()
{
    // Another unit may have become active since the push, and the pop would then hit the wrong
    // texture stack. Calls must pair with pushMatrix.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    REND_CHECK_GL("Rend::Renderer::popMatrix");
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    REND_CHECK_GL("Rend::Renderer::popMatrix");
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    REND_CHECK_GL("Rend::Renderer::popMatrix");
}

void Renderer::createFrustumFromMVP(Vis::Frustum& frustum)
{
    float p[16], m[16], c[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    REND_CHECK_GL("Rend::Renderer::createFrustumFromMVP");
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::createFrustumFromMVP");
    // C = P x M on OpenGL's column arrays.
    for (int i = 0; i < 16; ++i) {
        // Element i lies in column i / 4 and row i % 4. For i = 13, column 3 of m (elements 12 to
        // 15) meets row 1 of p (elements 1, 5, 9 and 13).
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += m[(i / 4) * 4 + k] * p[k * 4 + (i % 4)];
        c[i] = sum;
    }
    // Row j of C is c[j], c[j + 4], c[j + 8], c[j + 12].
    auto plane = [&c](int row, float sign) {
        // A visible point satisfies -w <= x <= w in clip space, and likewise for y and z. Adding
        // row 0 to the w row gives w + x >= 0, the left plane; subtracting it gives w - x >= 0,
        // the right one. With identity matrices the left plane is (1, 0, 0, 1), so x = -1 lies on
        // it and x = -2 is outside.
        return Math::Plane(c[3] + sign * c[row], c[7] + sign * c[row + 4], c[11] + sign * c[row + 8],
                           c[15] + sign * c[row + 12]);
    };
    frustum.setPlane(Vis::Frustum::Left, plane(0, 1.0f));
    frustum.setPlane(Vis::Frustum::Right, plane(0, -1.0f));
    frustum.setPlane(Vis::Frustum::Top, plane(1, -1.0f));
    frustum.setPlane(Vis::Frustum::Bottom, plane(1, 1.0f));
    frustum.setPlane(Vis::Frustum::Near, plane(2, 1.0f));
    frustum.setPlane(Vis::Frustum::Far, plane(2, -1.0f));
    // The sums above carry the scale of the matrices, so the planes are normalised once all six
    // are set.
    frustum.normalize();
}

void Renderer::resetStatistics()
{
    m_objectCount = 0;
    m_vertexCount = 0;
    m_indexCount = 0;
    m_triangleCount = 0;
}

} // namespace Rend
