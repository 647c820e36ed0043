#include "scene/systems/CubeGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Streamable.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"
#include "scene/systems/MarchingCubesTables.h"

namespace SG {

namespace {

// The faces of a sample's cube in the order -x, +x, -y, +y, -z, +z: corner
// offsets in units of the edge length, then the normal.
struct CubeFace {
    float corners[4][3];
    Math::Vector3 normal;
};
const CubeFace kCubeFaces[6] = {
    {{{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}}, {-1, 0, 0}},
    {{{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}, {1, 0, 0}},
    {{{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}, {0, -1, 0}},
    {{{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}, {0, 1, 0}},
    {{{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}, {0, 0, -1}},
    {{{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}, {0, 0, 1}},
};

constexpr int kVerticesPerCube = 24;
// What a grid's first build is counted to fill before it is made.
constexpr int64_t kFirstFill = 4 * CubeGrid::kScreenFill;
// Marching cubes makes at most five triangles in a cell.
constexpr int kVerticesPerCell = 15;

// Field samples every grid's contributions visit in one frame: one grid at
// the old per-grid cap does as before, and a frame of many grids no more.
Core::FrameBudget s_fieldWork("cube grid field samples", CubeGrid::kMaxFieldWork, 0.5);
// Updates are applied whole, so grids take turns at the field work too.
Core::FrameTurns s_fieldTurns(s_fieldWork, "cube grid field turn");
// Contributions every grid holds until its update is applied.
int64_t s_heldContributions = 0;
// Even cut to a reach of no cell (eight samples each), the contributions held
// at once fit one update's field work.
static_assert(8 * CubeGrid::kMaxHeldContributions <= CubeGrid::kMaxFieldWork);
// The updates, builds and draws of every grid in one frame.
Core::FrameBudget s_gridWork("cube grid cells", CubeGrid::kFrameCells, 0.5);
// Grids take turns at the frame's work.
Core::FrameTurns s_turns(s_gridWork, "cube grid turn");

bool isFinite(const Math::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

CubeGrid::CubeGrid() : m_buffer(std::make_unique<Rend::BufferObject>()) {
    setDrawable(true);
}

CubeGrid::~CubeGrid() {
    dropUpdate();
    s_turns.forget(this);
    s_fieldTurns.forget(this);
}

int64_t CubeGrid::fillOf(int64_t primitives) const {
    const int64_t n = std::clamp(m_resolution, 1, kMaxResolution);
    return kScreenFill * primitives / (n * n);
}

int64_t CubeGrid::getFrameCost() const {
    if (m_latticeRefused)
        return 0;
    const int64_t n = std::clamp(m_resolution, 0, kMaxResolution);
    const int64_t samples = (n + 1) * (n + 1) * (n + 1);
    const int64_t making = m_samples.empty() ? samples : 0;
    // A lattice the content total has no room for will not be made, and the
    // grid will build nothing.
    if (making > 0 && !Core::budgetsLifted() &&
        making * int64_t(sizeof(Sample)) > Core::kContentBytes - Core::contentBytesHeld())
        return 0;
    return samples + making + expectedFill();
}

int64_t CubeGrid::expectedFill() const {
    // What a first build may fill is not known before it is made: the most
    // the buffer could hold, up to a few screens.
    return m_everBuilt ? m_lastFill : std::min(fillOf(getVertexCapacity() / 4), kFirstFill);
}

void CubeGrid::setResolution(int32_t n) {
    m_resolution = std::clamp(n, 1, kMaxResolution);
    dropLattice();
}

void CubeGrid::setSize(float size) {
    // Contributions placed on the old lattice go with its field; the update
    // itself still fades and rebuilds when it ends.
    forgetContributions();
    m_size = size;
    setBoundsFromSize();
    if (!m_samples.empty())
        initSamples();
}

void CubeGrid::setBoundsFromSize() {
    // A size that is not finite would make culling meaningless.
    setLocalBounds(
        Vis::BoundingSphere(Math::Vector3(), std::isfinite(m_size) ? std::fabs(m_size) / 2 : 0.0f));
}

void CubeGrid::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material.set(material);
    if (material)
        sortByMaterial(*this, material.get(), 3);
}

void CubeGrid::forgetContributions() {
    s_heldContributions -= int64_t(m_held.size());
    // Given back whole: a grid fed many balls once does not keep their room.
    std::vector<Contribution>().swap(m_held);
}

void CubeGrid::dropUpdate() {
    forgetContributions();
    m_open = false;
    m_fadeDue = false;
}

void CubeGrid::dropLattice() {
    forgetContributions();
    std::vector<Sample>().swap(m_samples);
    m_latticeCharge.release();
    m_latticeRefused = false;
}

bool CubeGrid::makeLattice() {
    if (m_samples.empty() && m_resolution > 0) {
        const size_t side = static_cast<size_t>(m_resolution) + 1;
        const size_t count = side * side * side;
        // Past the content total the field stays zero: nothing is built.
        if (!m_latticeCharge.take(int64_t(count * sizeof(Sample)), "cube grid lattice")) {
            m_latticeRefused = true;
            return false;
        }
        m_latticeRefused = false;
        m_samples.resize(count);
        initSamples();
    }
    return !m_samples.empty();
}

void CubeGrid::initSamples() {
    const int n = m_resolution;
    const float fn = static_cast<float>(n);
    Sample* s = m_samples.data();
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k, ++s) {
                s->position = {static_cast<float>(i) * m_size / fn - m_size / 2,
                               static_cast<float>(j) * m_size / fn - m_size / 2,
                               static_cast<float>(k) * m_size / fn - m_size / 2};
                s->gradient = Math::Vector3();
                s->value = 0;
            }
}

const std::vector<CubeGrid::Sample>& CubeGrid::getSamples() {
    endUpdate();
    return m_samples;
}

CubeGrid::Sample* CubeGrid::getSample(int i, int j, int k) {
    endUpdate();
    const int n = m_resolution;
    if (i < 0 || j < 0 || k < 0 || i > n || j > n || k > n || !makeLattice())
        return nullptr;
    const size_t side = static_cast<size_t>(n) + 1;
    return &m_samples[(i * side + j) * side + k];
}

bool CubeGrid::boxOf(const Contribution& c, float reach, int lower[3], int upper[3]) const {
    const int n = m_resolution;
    const float cell = m_size / static_cast<float>(n);
    const float half = static_cast<float>(n) / 2;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = std::floor((c.rel[axis] - c.r) / cell + half);
        float hi = std::ceil((c.rel[axis] + c.r) / cell + half) + 1;
        // Not `!(lo <= n)`: a NaN here cannot arise from the finite inputs.
        if (lo > static_cast<float>(n) || hi < 1)
            return false;
        // A reach cut short keeps the samples nearest the centre (an uncut
        // one is infinite, which keeps the box as it is).
        const float at = c.rel[axis] / cell + half;
        lo = std::max({lo, std::floor(at - reach), 0.0f});
        hi = std::min({hi, std::ceil(at + reach) + 1, static_cast<float>(n + 1)});
        if (!(lo < hi))
            return false;
        lower[axis] = static_cast<int>(lo);
        upper[axis] = static_cast<int>(hi);
    }
    return true;
}

int64_t CubeGrid::heldWork(float reach) const {
    int64_t work = 0;
    int lower[3], upper[3];
    for (const Contribution& c : m_held)
        if (boxOf(c, reach, lower, upper))
            work += int64_t(upper[0] - lower[0]) * (upper[1] - lower[1]) * (upper[2] - lower[2]);
    return work;
}

void CubeGrid::addField(const Math::Vector3& center, float a, float r) {
    // A size of 0 gives no cells to index; values that are not finite would
    // fill the field with NaN or loop over indices without end.
    if (!isDrawable() || m_waited > 0 || m_resolution <= 0 || !std::isfinite(m_size) || m_size == 0 ||
        !std::isfinite(a) || !std::isfinite(r) || !isFinite(center))
        return;
    const Contribution c{center - getWorldPosition(), a, r};
    int lower[3], upper[3];
    if (!boxOf(c, std::numeric_limits<float>::infinity(), lower, upper) || !makeLattice() ||
        s_heldContributions >= kMaxHeldContributions)
        return;
    // An update left open in an earlier frame (a grid no longer updated nor
    // drawn) ends first, so that no grid holds more than a frame's balls.
    if (m_open && m_openFrame != Core::frameNumber())
        endUpdate();
    // Outside any update (a ball before its grid in the scene, a tool): one
    // of its own, without a fade, in the frame of the last update.
    if (!m_open)
        open(false, m_updateTime);
    m_held.push_back(c);
    ++s_heldContributions;
}

void CubeGrid::open(bool fading, float t) {
    m_open = true;
    m_fadeDue = fading;
    m_openTime = t;
    m_openFrame = Core::frameNumber();
}

void CubeGrid::applyHeld(float reach) {
    struct Box {
        const Contribution* c;
        int lower[3], upper[3];
    };
    std::vector<Box> boxes;
    boxes.reserve(m_held.size());
    int first = m_resolution + 1, last = 0;
    for (const Contribution& c : m_held) {
        Box box{&c, {}, {}};
        if (!boxOf(c, reach, box.lower, box.upper))
            continue;
        first = std::min(first, box.lower[0]);
        last = std::max(last, box.upper[0]);
        boxes.push_back(box);
    }
    for (int i = first; i < last; ++i)
        for (const Box& box : boxes)
            if (i >= box.lower[0] && i < box.upper[0])
                applyPlane(*box.c, i, box.lower, box.upper);
}

void CubeGrid::applyPlane(const Contribution& c, int i, const int lower[3], const int upper[3]) {
    const Math::Vector3 rel = c.rel;
    const float a = c.a, r = c.r;
    const float r2 = r * r;
    const size_t side = static_cast<size_t>(m_resolution) + 1;
    for (int j = lower[1]; j < upper[1]; ++j) {
        Sample* row = &m_samples[(i * side + j) * side];
        for (int k = lower[2]; k < upper[2]; ++k) {
            Sample& s = row[k];
            const Math::Vector3 d = s.position - rel;
            const float d2 = d.dot(d);
            if (!(d2 < r2))
                continue;
            const float dist = std::sqrt(d2);
            if (dist < r / 3) {
                s.value += a * (1 - 3 * d2 / r2);
            } else {
                const float f = 1 - dist / r;
                s.value += (3 * a / 2) * (f * f);
            }
            if (d2 > 0)
                s.gradient += d * (r / d2);
        }
    }
}

void CubeGrid::endUpdate() {
    if (!m_open)
        return;
    m_open = false;
    const double t = m_openTime;
    // One update past the frame's field work on its own would never fit: its
    // contributions keep all their centres with the longest reach that does.
    float reach = std::numeric_limits<float>::infinity();
    int64_t work = heldWork(reach);
    if (work > kMaxFieldWork && !Core::budgetsLifted()) {
        int64_t fits = 0, past = int64_t(1) << 24;
        if (heldWork(float(past)) <= kMaxFieldWork)
            fits = past;
        while (past - fits > 1) {
            const int64_t mid = fits + (past - fits) / 2;
            (heldWork(float(mid)) <= kMaxFieldWork ? fits : past) = mid;
        }
        reach = float(fits);
        work = heldWork(reach);
    }
    if (work == 0) {
        m_fieldWaited = 0;
        s_fieldTurns.forget(this);
    } else if (s_fieldTurns.admit(this, work, m_fieldWaited, t)) {
        s_fieldWork.take(work, t);
    } else {
        // Sat out whole: the field and the surface stay as they were.
        dropUpdate();
        return;
    }
    // Only an update a pre-update opened fades and is built: contributions
    // outside one (after the draw) show from the next update on, as the
    // passes of one frame share one build.
    const bool fromPreUpdate = m_fadeDue;
    m_fadeDue = false;
    if (fromPreUpdate)
        applyFade(m_fadeFactor);
    applyHeld(reach);
    forgetContributions();
    if (fromPreUpdate)
        ++m_fieldVersion;
}

void CubeGrid::fade(float frameTime) {
    endUpdate();
    applyFade((1 - frameTime) * m_decay);
}

void CubeGrid::applyFade(float factor) {
    // A zero field stays zero, unless the factor is not finite (0 x infinity
    // is NaN, which the field must show as a made lattice would).
    if (m_samples.empty() && (std::isfinite(factor) || !makeLattice()))
        return;
    for (Sample& s : m_samples) {
        s.value *= factor;
        s.gradient *= factor;
    }
}

bool CubeGrid::canBuild() const {
    return m_resolution > 0 && std::isfinite(m_size) && m_size != 0 && std::isfinite(m_isoLevel) &&
           m_isoLevel != 0;
}

int32_t CubeGrid::polygonise(Vertex* out, int32_t capacity) {
    endUpdate();
    int32_t count = 0, triangles = 0;
    // What the build fills, made as it goes (the buffer is not read back).
    Rend::FillShape::Builder fill;
    // A lattice not yet made is a zero field: every cell wholly on one side.
    if (canBuild() && !m_samples.empty()) {
        const int n = m_resolution;
        const size_t sj = static_cast<size_t>(n) + 1, si = sj * sj;
        // Corner k of a cell as an offset from its corner 0.
        const size_t offsets[8] = {0, 1, sj + 1, sj, si, si + 1, si + sj + 1, si + sj};
        const float iso = m_isoLevel;
        const Sample* samples = m_samples.data();
        bool full = false;
        for (int i = 0; i < n && !full; ++i)
            for (int j = 0; j < n && !full; ++j) {
                const Sample* base = samples + i * si + j * sj;
                for (int k = 0; k < n && !full; ++k, ++base) {
                    int config = 0;
                    for (int c = 0; c < 8; ++c)
                        if (base[offsets[c]].value < iso)
                            config |= 1 << c;
                    const unsigned mask = MarchingCubes::kEdgeTable[config];
                    if (mask == 0)
                        continue;
                    Vertex edge[12];
                    for (int e = 0; e < 12; ++e) {
                        if (!(mask & (1u << e)))
                            continue;
                        const Sample& p = base[offsets[MarchingCubes::kEdgeCorners[e][0]]];
                        const Sample& q = base[offsets[MarchingCubes::kEdgeCorners[e][1]]];
                        const float t = (iso - p.value) / (q.value - p.value);
                        edge[e].position = p.position + (q.position - p.position) * t;
                        edge[e].normal = p.gradient + (q.gradient - p.gradient) * t;
                    }
                    const int8_t* row = MarchingCubes::kTriangleTable[config];
                    for (int v = 0; row[v] != -1; v += 3) {
                        if (count + 3 >= capacity) {
                            full = true;
                            break;
                        }
                        // The cell's corners are mirrored against the tables'
                        // (x and z swapped): the winding turns with them.
                        out[count++] = edge[row[v]];
                        out[count++] = edge[row[v + 2]];
                        out[count++] = edge[row[v + 1]];
                        fill.add(edge[row[v]].position, edge[row[v + 2]].position, edge[row[v + 1]].position);
                        ++triangles;
                    }
                }
            }
    }
    m_vertexCount = count;
    m_triangleCount = triangles;
    m_fill = fill.shape();
    return count;
}

int32_t CubeGrid::buildCubes(Vertex* out, int32_t capacity) {
    endUpdate();
    int32_t count = 0;
    Rend::FillShape::Builder fill;
    // A lattice not yet made is a zero field: no sample reaches a cube.
    if (canBuild() && !m_samples.empty() && capacity >= kVerticesPerCube) {
        const int n = m_resolution;
        const float cell = m_size / static_cast<float>(n);
        const float iso = m_isoLevel;
        const ptrdiff_t sj = n + 1, si = sj * sj;
        const ptrdiff_t steps[6] = {-si, si, -sj, sj, -1, 1};
        const Sample* s = m_samples.data();
        // Each sample writes at most 24 vertices: the build stops once fewer
        // than that may be left.
        bool full = false;
        for (int i = 0; i <= n && !full; ++i)
            for (int j = 0; j <= n && !full; ++j)
                for (int k = 0; k <= n && !full; ++k, ++s) {
                    float w = s->value / iso;
                    if (w >= 0.05f) {
                        w = std::min(w, 1.0f);
                        const float edge = (1 - (1 - w) * (1 - w)) * cell;
                        const bool inner[6] = {i > 0, i<n, j> 0, j<n, k> 0, k < n};
                        for (int f = 0; f < 6; ++f) {
                            if (inner[f] && s->value > 1 && s[steps[f]].value > 1)
                                continue;
                            const CubeFace& face = kCubeFaces[f];
                            Math::Vector3 corners[4];
                            for (int c = 0; c < 4; ++c) {
                                const float* offset = face.corners[c];
                                corners[c] = s->position + Math::Vector3(offset[0], offset[1], offset[2]) * edge;
                                out[count++] = {corners[c], face.normal};
                            }
                            Rend::addQuads(fill, 4, [&](size_t c) { return corners[c]; });
                        }
                    }
                    full = count >= capacity - kVerticesPerCube;
                }
    }
    m_vertexCount = count;
    m_triangleCount = 0;
    m_fill = fill.shape();
    return count;
}

int32_t CubeGrid::getVertexCapacity() const {
    // Room for every cell's triangles or every sample's cube, with the margin
    // the builds keep, so that a small lattice builds what it would in the
    // largest buffer.
    const int64_t n = std::clamp(m_resolution, 0, kMaxResolution);
    if (m_mode != 0)
        return int32_t(
            std::min<int64_t>(kCubeCapacity, kVerticesPerCube * ((n + 1) * (n + 1) * (n + 1) + 1)));
    return int32_t(std::min<int64_t>(kSurfaceCapacity, kVerticesPerCell * (n * n * n + 1)));
}

bool CubeGrid::createBuffer() {
    const int32_t capacity = getVertexCapacity();
    if (!m_bufferCharge.take(int64_t(capacity) * int64_t(sizeof(Vertex)), "cube grid vertex buffer"))
        return false;
    if (!m_buffer->create(Rend::BufferObject::kArrayBuffer, false) || !m_buffer->bind()) {
        m_buffer->destroy();
        m_bufferCharge.release();
        return false;
    }
    const bool made = m_buffer->setData(capacity * static_cast<int>(sizeof(Vertex)), nullptr,
                                        Rend::BufferObject::kDynamicDraw);
    m_buffer->unbind();
    if (!made) {
        m_buffer->destroy();
        m_bufferCharge.release();
        return false;
    }
    m_vertexCapacity = capacity;
    return true;
}

void CubeGrid::rebuild() {
    if (!m_buffer->bind())
        return;
    // A buffer that cannot be mapped keeps the previous geometry and counts.
    if (auto* mapped = static_cast<Vertex*>(m_buffer->map(Rend::BufferObject::kWriteOnly))) {
        if (m_mode != 0)
            buildCubes(mapped, m_vertexCapacity);
        else
            polygonise(mapped, m_vertexCapacity);
        // Contents lost while mapped must not be drawn.
        if (!m_buffer->unmap())
            m_vertexCount = m_triangleCount = 0;
    }
    m_buffer->unbind();
}

void CubeGrid::onPreUpdate(float t) {
    ++m_updateCount;
    // The previous update (an instance's at another time, one never drawn)
    // is applied or sat out before this one begins.
    endUpdate();
    m_updateTime = t;
    if (!isDrawable()) {
        // Hidden, it takes no field work: a turn it claimed goes to others.
        m_fieldWaited = 0;
        s_fieldTurns.forget(this);
        return;
    }
    // A grid that will build nothing asks for nothing and waits for nobody.
    const int64_t need = std::min(getFrameCost(), kFrameCells);
    if (need == 0) {
        m_waited = 0;
        s_turns.forget(this);
    } else if (!s_turns.admit(this, need, m_waited, t)) {
        return;
    }
    s_gridWork.take(need, t);
    m_paidFill = expectedFill();
    // The fade waits for the update's contributions, to be applied with them
    // or not at all.
    Rend::Renderer* renderer = Rend::Renderer::instance();
    m_fadeFactor = (1 - (renderer ? static_cast<float>(renderer->getFrameTime()) : 0.0f)) * m_decay;
    open(true, t);
}

void CubeGrid::onDraw(Rend::Renderer* renderer) {
    const Core::Ref<Rend::Shader>& material = m_material.get();
    endUpdate();
    if (!renderer || !material)
        return;
    // A new mode or resolution needs a buffer of another size.
    if (m_buffer->exists() && m_vertexCapacity != getVertexCapacity()) {
        m_buffer->destroy();
        m_bufferCharge.release();
        m_builtVersion = m_fieldVersion - 1;
    }
    if (!m_buffer->exists() && !createBuffer())
        return;
    // Built once per change of the field; a grid that sat its update out
    // draws its last surface.
    if (m_builtVersion != m_fieldVersion) {
        m_builtVersion = m_fieldVersion;
        rebuild();
        // Fill past what the update paid for (a first build, a surface that
        // grew) is counted in this frame.
        const int64_t fill = fillOf(m_mode != 0 ? m_vertexCount / 4 : m_vertexCount / 3);
        if (fill > m_paidFill)
            s_gridWork.takeUpTo(fill - m_paidFill, m_updateTime);
        m_paidFill = std::max(m_paidFill, fill);
        m_lastFill = fill;
        m_everBuilt = true;
    }
    if (m_vertexCount == 0)
        return;
    const int32_t count =
        Rend::sharedCount(m_vertexCount, renderer->payShare(this, m_vertexCount, m_fill), m_mode != 0 ? 4 : 3);
    if (count == 0)
        return;
    glEnable(GL_NORMALIZE);
    if (!m_buffer->bind())
        return;
    constexpr GLsizei stride = sizeof(Vertex);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    material->apply(*renderer);
    if (m_mode != 0) {
        Rend::DriverQueue::drawArrays(GL_QUADS, 0, count);
        renderer->countTriangles(count / 4);
    } else {
        Rend::DriverQueue::drawArrays(GL_TRIANGLES, 0, count);
        renderer->countTriangles(count / 3);
    }
    material->restore(*renderer);
    m_buffer->unbind();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    REND_CHECK_GL("SG::CubeGrid::onDraw");
}

void CubeGrid::read(std::istream& in) {
    Node::read(in);
    int32_t resolution = 0, mode = 0;
    float size = 0, decay = 0, iso = 0;
    Core::readInt32(in, resolution);
    Core::readFloat(in, size);
    Core::readFloat(in, decay);
    Core::readFloat(in, iso);
    Core::readInt32(in, mode);
    std::string materialName = readText(in);
    if (in.fail())
        return;
    // 0 is a grid that never had a lattice, as a new one writes itself. Past
    // 128 the lattice would be huge; another mode would build cubes into a
    // buffer sized for the surface.
    if (resolution < 0 || resolution > kMaxResolution)
        throw std::runtime_error("unable to read cube grid resolution");
    if (mode != 0 && mode != 1)
        throw std::runtime_error("unable to read cube grid mode");
    m_resolution = resolution;
    m_decay = decay;
    m_isoLevel = iso;
    m_mode = mode;
    const auto material = findMaterial(materialName);
    m_material.resolve(std::move(materialName), material);
    if (const Core::Ref<Rend::Shader>& material = m_material.get())
        sortByMaterial(*this, material.get(), 3);
    m_size = size;
    setBoundsFromSize();
    dropUpdate();
    dropLattice();
}

void CubeGrid::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_resolution);
    Core::writeFloat(out, m_size);
    Core::writeFloat(out, m_decay);
    Core::writeFloat(out, m_isoLevel);
    Core::writeInt32(out, m_mode);
    Core::writeString(out, m_material.name());
}

} // namespace SG
