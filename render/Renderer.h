#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glew.h>

#include "core/Budget.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "render/GLExtensions.h"
#include "render/GLStates.h"
#include "render/PBuffer.h"
#include "render/State.h"
#include "render/WindowSettings.h"
#include "vis/Frustum.h"

namespace SG {
class Mesh;
class Camera;
class Light;
class PointLight;
class Billboard;
class ParticleMesh;
class Ribbon;
class Particles;
struct Particle;
class SplineOutline;
class LightShaft;
class Terrain;
}

namespace Rend {

class BufferObject;
class IndexBatch;
struct ParticleVertex;
struct FillShape;

// Bits of Renderer::clearBuffers.
enum ClearFlags : int {
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAccumulation = 8,
};

// Arguments of Renderer::setMatrixMode.
enum MatrixMode : int {
    kMatrixProjection = 0,
    kMatrixModelView = 1,
    kMatrixTexture = 2,
};

// The one OpenGL renderer of the process and the application's base class: it
// declares the platform operations (window, event pump, swap, timer) and the
// application hooks, keeps the per-frame rendering state and runs the frame loop.
// The platform half (RendererSDL) supplies the window; the application derives from
// ApplicationAdapter and supplies the hooks.
//
// Lifecycle: constructed (no context, no GL calls) -> run: init creates the window
// and context and runs onInit, then onResize -> loop -> close destroys the window:
// onExit, releaseResources, the context released -> run returns -> destroyed.
class Renderer {
public:
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Frees what the renderer owns even when it never ran, and stops being the
    // instance.
    virtual ~Renderer();

    // The renderer of the process (the last one constructed and not yet destroyed),
    // or null.
    static Renderer* instance();

    // Platform operations.
    virtual void init() = 0;
    // Runs onExit (only when onInit ran), then releaseResources.
    virtual void shutdown() = 0;
    // Pumps window events into the hooks; false once the window has been closed.
    virtual bool processMessages() = 0;
    virtual void swapBuffers() = 0;
    // Destroys the window at once, running onExit and releasing the GPU objects and
    // the context inside this call; later events of the same pump are dropped.
    virtual void close() = 0;
    virtual void redraw() = 0;
    virtual void setWindowTitle(const std::string& title);

    // Application hooks.
    virtual void onInit() = 0;
    virtual void onExit() = 0;
    virtual void update(float time) = 0; // seconds since the timer's reset
    virtual void render() = 0;
    virtual void onMouseMove(int x, int y) = 0;
    virtual void onMouseDown(int x, int y, int button) = 0; // 1 left, 2 right, 3 middle, 4/5 wheel
    virtual void onMouseUp(int x, int y, int button) = 0;
    virtual void onKeyDown(int key) = 0;
    virtual void onKeyUp(int key) = 0;
    virtual void onActivate() = 0;
    virtual void onDeactivate() = 0;
    virtual void onResize(int width, int height) = 0;

    // Timer.
    virtual double getTime() = 0;      // seconds since resetTimer: the sum of the steps
    virtual double getFrameTime() = 0; // seconds of the last step
    virtual void resetTimer() = 0;
    virtual void updateTimer() = 0;

    // Creates the window and loops until it is closed; returns at once when the
    // settings say skipRun. Throws what init throws.
    void run();

    void setSettings(const WindowSettings& settings) { m_settings = settings; }
    const WindowSettings& getSettings() const { return m_settings; }
    void setWaitForEvents(bool wait) { m_settings.waitForEvents = wait; }

    // A fixed timer step in seconds for reproducible runs (tests, reference frames);
    // 0 uses the real clock.
    void setFixedFrameTime(double seconds) { m_fixedFrameTime = seconds; }
    double getFixedFrameTime() const { return m_fixedFrameTime; }

    // The production's time in beats, handed to GLSL programs as "time".
    void setAnimationTime(float time) { m_animationTime = time; }
    float getAnimationTime() const { return m_animationTime; }

    // Texture units usable by the fixed pipeline, 1 to 8; read by run after init.
    int getTextureUnitCount() const { return m_textureUnitCount; }

    // The context's extensions as the driver reports them (empty before init). Use
    // this rather than GLEW's flags, which glewExperimental makes unreliable.
    const GLExtensions& getExtensions() const { return m_extensions; }
    bool hasExtension(std::string_view name) const { return m_extensions.has(name); }
    // Takes the extensions of the current context; init does this, and so does a
    // renderer that draws on a context it did not create.
    void setExtensions(const GLExtensions& extensions);

    // State-enable mask: a state kind whose bit is clear is not applied. Bit n is
    // state type n (alpha 0 ... z-buffer 10); programs use bits 11 and 12 together.
    void enableAllStates() { m_stateMask = kAllStates; }
    void disableAllStates() { m_stateMask = 0; }
    int getStateMask() const { return m_stateMask; }
    void enableAlphaState(bool enable) { setStateBits(1 << 0, enable); }
    void enableBlendState(bool enable) { setStateBits(1 << 1, enable); }
    void enableCullState(bool enable) { setStateBits(1 << 2, enable); }
    void enableDitherState(bool enable) { setStateBits(1 << 3, enable); }
    void enableFogState(bool enable) { setStateBits(1 << 4, enable); }
    void enableLogicOpState(bool enable) { setStateBits(1 << 5, enable); }
    void enableMaterialState(bool enable) { setStateBits(1 << 6, enable); }
    void enablePolygonState(bool enable) { setStateBits(1 << 7, enable); }
    void enableStencilState(bool enable) { setStateBits(1 << 8, enable); }
    void enableTextureState(bool enable) { setStateBits(1 << 9, enable); }
    void enableZBufferState(bool enable) { setStateBits(1 << 10, enable); }
    void enableProgramState(bool enable) { setStateBits(kProgramBits, enable); }
    bool isAlphaStateEnabled() const { return m_stateMask & (1 << 0); }
    bool isBlendStateEnabled() const { return m_stateMask & (1 << 1); }
    bool isCullStateEnabled() const { return m_stateMask & (1 << 2); }
    bool isDitherStateEnabled() const { return m_stateMask & (1 << 3); }
    bool isFogStateEnabled() const { return m_stateMask & (1 << 4); }
    bool isLogicOpStateEnabled() const { return m_stateMask & (1 << 5); }
    bool isMaterialStateEnabled() const { return m_stateMask & (1 << 6); }
    bool isPolygonStateEnabled() const { return m_stateMask & (1 << 7); }
    bool isStencilStateEnabled() const { return m_stateMask & (1 << 8); }
    bool isTextureStateEnabled() const { return m_stateMask & (1 << 9); }
    bool isZBufferStateEnabled() const { return m_stateMask & (1 << 10); }
    bool isProgramStateEnabled() const { return m_stateMask & kProgramBits; }

    // Render states. Each setter sends its state unless the state is null or its
    // kind's bit in the state-enable mask is clear; the cull setter then puts
    // OpenGL's culling defaults back instead. Nothing is cached: every call sends
    // all of its calls again.
    void setAlphaState(const AlphaState* state);
    void setBlendState(const BlendState* state);
    void setCullState(const CullState* state);
    void setDitherState(const DitherState* state);
    void setFogState(const FogState* state);
    void setLogicOpState(const LogicOpState* state);
    void setMaterialState(const MaterialState* state);
    void setPolygonState(const PolygonState* state);
    void setStencilState(const StencilState* state);
    void setZBufferState(const ZBufferState* state);
    // A texture state binds its texture to its unit, or while a GLSL program is
    // bound to the unit the program gives its sampler (looked up anew for each
    // application and kept in the state for the reset). Units outside 0..7 and
    // samplers the program does not have bind nothing.
    void setTextureState(TextureState* state);
    void resetTextureState(TextureState* state);
    // A program state binds or unbinds its program when it is enabled and its
    // program was found.
    void setProgramState(const ProgramState* state);
    void resetProgramState(const ProgramState* state);
    // Every kind but texture and program back to its default state (each through its
    // setter), then the texture units emptied and the current program unbound.
    void resetStates();
    // The default state of a kind: none for programs, none after releaseResources.
    State* getDefaultState(StateType type) const;

    // Texture units 0 to 7 (GL_TEXTURE0 + unit). A unit outside them is ignored.
    static constexpr int kTextureUnits = 8;
    static constexpr bool isTextureUnit(int unit) { return unit >= 0 && unit < kTextureUnits; }
    // Unbinds what the unit holds, makes the unit active and binds the texture
    // there; an empty texture leaves the unit empty.
    void bindTexture(int unit, const Core::Ref<Texture>& texture);
    // Unbinds whatever the unit holds (the texture argument is not consulted).
    void unbindTexture(int unit, const Core::Ref<Texture>& texture);
    // The same on the unit that the bound GLSL program gives the sampler.
    void bindSamplerTexture(const std::string& sampler, const Core::Ref<Texture>& texture);
    void unbindSamplerTexture(const std::string& sampler, const Core::Ref<Texture>& texture);
    // Empties every unit and leaves unit 0 active.
    void resetTextureUnits();
    Core::Ref<Texture> getUnitTexture(int unit) const;
    // Wrap modes of the texture bound to target on the active unit; undoing them
    // does nothing (they belong to the texture object).
    void setTextureEnv(GLenum target, const Core::Ref<TextureEnv>& env);
    void resetTextureEnv(GLenum target, const Core::Ref<TextureEnv>& env);
    // Filters of a texture being uploaded, from its filter mode.
    void uploadTextureEnv(GLenum target, int32_t filter);

    // The GLSL program list, in order of addition (the same program, or two of one
    // name, may stand in it more than once), and the current program.
    void addProgram(const Core::Ref<Program>& program);
    // Removes the first entry holding that program; nothing when there is none.
    void removeProgram(const Core::Ref<Program>& program);
    // The first program of that exact name; empty when none.
    Core::Ref<Program> findProgram(const std::string& name) const;
    const std::vector<Core::Ref<Program>>& getPrograms() const { return m_programs; }
    // Unbinds the current program, binds this one (building it first when it is not
    // built), hands it "time" (the animation time) and marks a program as bound.
    // An empty reference does nothing.
    void bindProgram(const Core::Ref<Program>& program);
    // No program is current afterwards, whether or not this one was.
    void unbindProgram(const Core::Ref<Program>& program);
    Core::Ref<Program> getCurrentProgram() const;
    bool isProgramBound() const { return m_programBound; }

    // Frees the renderer's GPU objects and owned state. Runs inside close with the
    // context still current, and again (finding nothing) from the destructor. What
    // runs here must not touch the log or any registry once the application's exit
    // hook has destroyed them.
    void releaseResources();

    // Window size and viewport. resizeWindow sets the GL viewport to the whole window
    // but leaves the stored viewport rectangle alone; setViewport also scissors to
    // the rectangle, resetViewport makes it the whole window without scissoring.
    void resizeWindow(int width, int height);
    void setViewport(int x, int y, int width, int height);
    void resetViewport();
    // What every frame of a track starts from: black, depth 1 and stencil 0
    // cleared, the whole window's viewport, identity projection and modelview,
    // and every state tracked at its default.
    void beginTrackFrame();
    void getViewport(int& x, int& y, int& width, int& height) const;
    int getViewportWidth() const { return m_viewportWidth; }
    int getViewportHeight() const { return m_viewportHeight; }
    int getWindowWidth() const { return m_windowWidth; }
    int getWindowHeight() const { return m_windowHeight; }

    // Clear values (recorded and set in GL; the accumulation colour is recorded only)
    // and clears.
    void setClearColor(float r, float g, float b, float a);
    void setClearDepthValue(float depth);
    void setClearStencilValue(int value);
    void setClearAccumulationColor(float r, float g, float b, float a);
    void clearColorBuffer();
    void clearDepthBuffer();
    void clearStencilBuffer();
    void clearAccumulationBuffer();
    void clearBuffers(int flags); // ClearFlags
    const float* getClearColor() const { return m_clearColor; }                         // RGBA
    const float* getClearAccumulationColor() const { return m_clearAccumulationColor; } // RGBA
    float getClearDepthValue() const { return m_clearDepth; }
    int getClearStencilValue() const { return m_clearStencil; }

    // Matrix stack of scene drawing. pushMatrix multiplies m (row by row, for column
    // vectors) onto both the modelview matrix and texture unit 0's matrix, so that
    // texture coordinates follow the model transform, and ends in modelview mode;
    // popMatrix undoes both. The current model matrix is the last one pushed (a pop
    // does not restore it).
    void setMatrixMode(int mode); // MatrixMode; other values are ignored
    void pushMatrix(const Math::Matrix4& m);
    void popMatrix();
    const Math::Matrix4& getCurrentModelMatrix() const { return m_modelMatrix; }

    // The view frustum of the current camera, and the frustum of whatever GL's
    // projection and modelview matrices are now (planes normalised, facing inward).
    void createFrustumFromMVP(Vis::Frustum& frustum);
    Vis::Frustum& getFrustum() { return m_frustum; }
    const Vis::Frustum& getFrustum() const { return m_frustum; }
    // From a current perspective camera's values and world axes (its bank plays
    // no part); from the GL matrices for any other camera or none.
    void createFrustumFromCamera(Vis::Frustum& frustum);

    // The camera: loads the projection and modelview matrices from it (identity
    // for none), rebuilds the frustum from them and reads the view's right, up and
    // back axes back. A camera of another kind leaves matrices and frustum alone.
    // The camera stays current (and is applied again at every viewport or window
    // change) until the next setCamera, releaseResources or its own destruction.
    void setCamera(SG::Camera* camera);
    SG::Camera* getCamera() const { return m_camera; }
    // The camera is going away: it stops being current on every renderer that
    // exists, the instance or not, without any GL call.
    static void forgetCamera(const SG::Camera* camera);
    const Math::Vector3& getCameraRight() const { return m_cameraRight; }
    const Math::Vector3& getCameraUp() const { return m_cameraUp; }
    const Math::Vector3& getCameraBack() const { return m_cameraBack; }
    // In OpenGL's column order, as the last perspective (or polar) camera left them.
    const Math::Matrix4& getProjectionMatrix() const { return m_projectionMatrix; }
    const Math::Matrix4& getInfinitePerspectiveMatrix() const { return m_infinitePerspectiveMatrix; }

    // Fixed-function lights. The first addLight sizes the slots to the driver's
    // light count (at most kMaxLights); each light takes the lowest free slot
    // (GL_LIGHT0 + slot) and is set up there, or is ignored when none is free.
    // GL_LIGHTING follows whether any slot is taken. The slots hold plain pointers.
    static constexpr int kMaxLights = 32;
    void addLight(SG::Light* light);
    void removeLight(SG::Light* light);
    void removeAllLights();
    void setupLight(int slot, SG::Light* light);
    void resetLight(int slot, SG::Light* light);
    int getLightSlotCount() const { return m_lightSlotCount; }
    uint32_t getLightMask() const { return m_lightMask; }
    // Null for an empty slot or one outside the array.
    SG::Light* getLight(int slot) const;

    // Off-screen render targets, selected by name; "screen" is the back buffer.
    // createRenderTarget makes a framebuffer target of that name and size and
    // appends it to the list, also when the name is taken (selection finds the
    // first); it throws what the target's creation throws, and then adds nothing.
    // With atFirstUse its OpenGL objects wait for its first use.
    Core::Ref<PBuffer> createRenderTarget(const std::string& name, int width, int height, bool mipmap,
                                          bool atFirstUse = false);
    // The first target of that name; empty when none.
    Core::Ref<PBuffer> findRenderTarget(const std::string& name) const;
    // Ends the current target's pass, then begins the named target's; "screen" or
    // a name not in the list leaves no current target, so drawing goes to the back
    // buffer. A target whose begin throws does not become current.
    void setRenderTarget(const std::string& name);
    Core::Ref<PBuffer> getCurrentRenderTarget() const { return m_currentTarget; }
    // The current target's name; empty while drawing goes to the back buffer.
    std::string getRenderTargetName() const {
        return m_currentTarget ? m_currentTarget->getName() : std::string();
    }
    const std::vector<Core::Ref<PBuffer>>& getRenderTargets() const { return m_renderTargets; }

    // Draws every batch in order (IndexBatch::draw) from bound vertex arrays of
    // vertexCount vertices. A batch whose indices reach past them is skipped:
    // OpenGL would read vertex data beyond the arrays. A share below 1 draws the
    // first whole triangles of each batch, that share of them (at least one
    // triangle of the mesh when the share is above 0). fill is what the copy
    // fills (Rend::FillMeter units), which weighs its triangles in the
    // driver's queue (DriverQueue::Coverage); 0 counts them as small.
    void drawBatches(const std::vector<IndexBatch>& batches, uint32_t vertexCount, double share = 1.0,
                     int64_t fill = 0);
    // The indices of a batch of count that a share draws: whole triangles, and
    // for the first batch of a mesh (first) its first triangle at least.
    static uint32_t shareOf(uint32_t count, double share, bool first);
    // What drawBatches sends: the indices of the batches it draws (a copy of
    // a mesh pays for them at Core::meshCopyUnits).
    static int64_t batchUnits(const std::vector<IndexBatch>& batches, uint32_t vertexCount);
    // The same, the indices of batches whose material runs no program of its
    // own sent under the lights on now (Core::litIndices).
    int64_t litBatchUnits(const std::vector<IndexBatch>& batches, uint32_t vertexCount) const;
    // The fixed-function lights each vertex sent now is lit by: the slots
    // taken while lighting is on, 0 otherwise.
    int vertexLights() const;
    // One copy of key (the thing drawn) costing units, and its draw call, paid
    // from the frame's drawn work at the renderer's time: whether to draw it.
    bool payDraw(const void* key, int64_t units);
    // Whether the next copy of key is one that the frame's plan keeps none
    // of: then it is tallied at what its copies ask on average and need not
    // be measured or drawn (Core::DrawWork::passOver). Measuring what a copy
    // fills costs the sending thread more than drawing a small one, so a
    // thing past the budget is not measured only to be refused.
    bool passOver(const void* key);
    // The same for a draw of triangles, which pays too for what shape fills
    // drawn under the current matrices (Rend::FillMeter), measured only when
    // the copy is not passed over.
    bool payDraw(const void* key, int64_t units, const FillShape& shape);
    // A draw of the primitives of a site's own geometry, sending units and
    // filling fill units (or what shape fills under the current matrices),
    // paid with its draw call: the share of its primitives to draw, 1 for all
    // and 0 for none (Rend::sharedCount). It is drawn whole however many units
    // it sends unless its fill alone asks more than the whole budget
    // (triangles lying on each other many times over): then, as one heavy
    // copy of a mesh, the share that fits.
    double payShare(const void* key, int64_t units, int64_t fill);
    double payShare(const void* key, int64_t units, const FillShape& shape);
    // The same of a copy costing each units in all, fill of them its fill.
    double payShareOf(const void* key, int64_t each, int64_t fill);
    // The same for a draw of indexed triangles that costs what a mesh's
    // batches cost an index (an octree's leaves, a pipe, a terrain): its
    // indices (sent under the lights on now), draw call and fill paid at
    // Core::meshCopyUnits.
    double payIndexed(const void* key, int64_t indices, int64_t fill);
    double payIndexed(const void* key, int64_t indices, const FillShape& shape);
    // count copies of mesh, each sending its batches and filling fill units
    // (Rend::FillMeter), paid from the frame's drawn work: how many to draw (an
    // even spread) and the share of its triangles each draws. Copies are drawn
    // whole, however many indices they send, unless one copy's fill alone asks
    // more than the whole budget: then one copy is drawn, the share of its
    // triangles that fits.
    struct MeshCopies {
        int64_t count = 0;
        double share = 1.0;
    };
    MeshCopies payMeshCopies(const SG::Mesh& mesh, int64_t count, int64_t fill);
    // One copy of the mesh drawn under the current matrices (payMeshCopies):
    // the share of its triangles to draw, 0 for none.
    double payMesh(const SG::Mesh& mesh);
    // Counts the mesh's vertices, binds its vertex arrays, draws its batches and
    // unbinds: a copy of the mesh paid by what its batches send and what it
    // fills (payMesh), so that models, clones and instances of one mesh are
    // thinned past the budget.
    void draw(SG::Mesh& mesh);
    // A point light's flare: a camera-facing quad of its material in its diffuse
    // colour. Nothing without a material or without a finite, positive size.
    void draw(SG::PointLight& light);
    // Sprites (RendererSprites.cpp). A billboard's rectangle from the modelview's
    // rows, always counted, its material around it when it has one. A particle
    // mesh's squares in its draw order through the particle vertex buffer; nothing
    // without points or a material, or when the buffer refuses or cannot be mapped.
    void draw(SG::Billboard& billboard);
    void draw(SG::ParticleMesh& mesh);
    // Draws the particle vertex count of the bound particle vertex buffer with the
    // primitive, its interleaved arrays enabled only for the call.
    void drawParticleVertices(GLenum mode);
    // The particle draws' bracket: beginParticleVertices reserves n vertices and
    // maps the buffer (null, with nothing left bound, when the reservation is
    // refused or the mapping fails); endParticleVertices unmaps, takes the records
    // up to end as the vertex count, draws them unless their contents were lost,
    // and unbinds.
    ParticleVertex* beginParticleVertices(uint64_t n);
    void endParticleVertices(GLenum mode, const ParticleVertex* end);
    // A ribbon's triangle list from its arrays, under its material. Nothing
    // without a material, vertices, normals or indices.
    void draw(SG::Ribbon& ribbon);
    // Particle systems (RendererParticles.cpp): with a mesh, its instances; without,
    // each style its render flags enable, in the material when there is one.
    void draw(SG::Particles& particles);
    // One mesh instance per live particle, turned along its motion and scaled by
    // its size; past the frame's drawn work, an even spread of them. A draw
    // that the plan keeps none of measures nothing (Core::DrawWork::passOver).
    void drawParticleInstances(const SG::Particles& system, SG::Mesh& mesh);
    // The shown lines of a spline outline (smooth, 2.5 wide) and the quads of a
    // light shaft, under their material; nothing without lines or a material.
    // Both leave line width 1 and smoothing off.
    void draw(SG::SplineOutline& outline);
    void draw(SG::LightShaft& shaft);
    // A terrain's triangle list from its vertex records (and its tangents on
    // unit 1 when it has any), under its material; nothing without vertices,
    // indices or a material.
    void draw(SG::Terrain& terrain);

    // The particle vertex buffer: an array buffer of kParticleVertexBytes per vertex.
    // reserveParticleVertices zeroes the vertex count and makes the buffer hold at
    // least n vertices (a larger request recreates it with room for exactly n, no
    // data), leaving it bound for the particle draws to map, fill and unbind. False
    // past kMaxParticleVertices (the buffer stays as it was) and once releaseResources
    // has freed the buffer: nothing may be written then. The buffer's room is
    // charged to the content total; false, with no buffer, past it.
    static constexpr int kParticleVertexBytes = 64;
    static constexpr unsigned kMaxParticleVertices = 1u << 22; // 256 MiB
    bool reserveParticleVertices(unsigned n);
    BufferObject* getParticleBuffer() const { return m_particleBuffer.get(); }
    int getParticleVertexCount() const { return m_particleVertexCount; }
    void setParticleVertexCount(int count) { m_particleVertexCount = count; }
    int getParticleVertexCapacity() const { return m_particleVertexCapacity; }

    // Frame statistics: the draw paths add, the application zeroes once per frame.
    void countObjects(int n) { m_objectCount += n; }
    void countVertices(int n) { m_vertexCount += n; }
    void countIndices(int n) { m_indexCount += n; }
    void countTriangles(int n) { m_triangleCount += n; }
    void resetStatistics();
    int getObjectCount() const { return m_objectCount; }
    int getVertexCount() const { return m_vertexCount; }
    int getIndexCount() const { return m_indexCount; }
    int getTriangleCount() const { return m_triangleCount; }

protected:
    // For the platform half.
    // glewExperimental, glewInit and the required-extension check, with the context
    // current; then multisampling on when more than one sample is in use.
    void initExtensions();
    // onInit, then onResize with the window size (unless onInit closed the window).
    void runStartHooks();
    // onExit, only when onInit ran since the window opened.
    void runExitHook();
    // The window is gone: processMessages returns false from now on, and the loop
    // skips the rest of its pass.
    void postQuit() { m_quitPosted = true; }
    bool isQuitPosted() const { return m_quitPosted; }
    // GL_MAX_LIGHTS of the current context.
    virtual int queryMaxLights();

    WindowSettings m_settings;

private:
    static constexpr int kProgramBits = (1 << 11) | (1 << 12);
    static constexpr int kAllStates = 0x3fff;

    // Destroys every render target (each unregisters its depth texture only from a
    // texture library that still exists) and empties the list.
    void releaseRenderTargets();

    void setStateBits(int bits, bool enable) { m_stateMask = enable ? (m_stateMask | bits) : (m_stateMask & ~bits); }

    void createDefaultStates();

    int m_textureUnitCount = 0;
    int m_stateMask = kAllStates;
    GLExtensions m_extensions;
    GLStates::Extensions m_stateExtensions;

    Core::Ref<State> m_defaultStates[kStateTypeCount];
    Core::Ref<Texture> m_textureUnits[kTextureUnits];
    std::vector<Core::Ref<Program>> m_programs;
    // Changed with the list (appending needs nothing).
    Core::ListNameIndex m_programIndex;
    Core::Ref<Program> m_currentProgram;
    bool m_programBound = false;

    Math::Matrix4 m_modelMatrix;
    Vis::Frustum m_frustum;

    int m_windowWidth = 0, m_windowHeight = 0;
    int m_viewportX = 0, m_viewportY = 0, m_viewportWidth = 0, m_viewportHeight = 0;
    float m_clearColor[4] = {0, 0, 0, 1};
    float m_clearAccumulationColor[4] = {0, 0, 0, 1};
    float m_clearDepth = 0;
    int m_clearStencil = 0;

    int m_objectCount = 0, m_vertexCount = 0, m_indexCount = 0, m_triangleCount = 0;

    std::vector<Core::Ref<PBuffer>> m_renderTargets;
    Core::Ref<PBuffer> m_currentTarget;

    SG::Camera* m_camera = nullptr;
    // Every renderer that exists, linked through these, so that a camera that
    // goes is forgotten by all of them.
    Renderer* m_previousLive = nullptr;
    Renderer* m_nextLive = nullptr;
    Math::Vector3 m_cameraRight, m_cameraUp, m_cameraBack;
    Math::Matrix4 m_projectionMatrix, m_infinitePerspectiveMatrix;

    int32_t m_lightSlotCount = 0;
    std::vector<SG::Light*> m_lightSlots = std::vector<SG::Light*>(8, nullptr);
    uint32_t m_lightMask = 0;
    // The slots that may be scanned: the count, never past the array.
    int usedLightSlots() const;

    std::unique_ptr<BufferObject> m_particleBuffer;
    Core::ContentCharge m_particleCharge;
    int m_particleVertexCount = 0;
    int m_particleVertexCapacity = 0;

    float m_animationTime = 0;
    double m_fixedFrameTime = 0;
    bool m_quitPosted = false;
    bool m_initHookRan = false;
};

} // namespace Rend
