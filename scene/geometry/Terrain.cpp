#include "scene/geometry/Terrain.h"

#include <algorithm>
#include <cmath>

#include "core/Convert.h"
#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "image/ImageManager.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"
#include "scene/Camera.h"

namespace SG {

static_assert(sizeof(Mesh::Vertex) == 32 && sizeof(Terrain::Tangent) == 28);

namespace {

// The levels a patch size allows: each halving of the cells is one more.
int32_t levelsFor(int32_t patchSize) {
    switch (patchSize) {
    case 9:
        return 3;
    case 17:
        return 4;
    case 33:
        return 5;
    case 65:
        return 6;
    case 129:
        return 7;
    default:
        return 8;
    }
}

Core::TurnedBudget& frameVertices() {
    static Core::TurnedBudget budget("terrain vertices", "terrain turn", Terrain::kFrameVertices);
    return budget;
}

bool movedPast(const Math::Vector3& d, float delta) {
    return std::fabs(d.x) > delta || std::fabs(d.y) > delta || std::fabs(d.z) > delta;
}

} // namespace

Terrain::Terrain() : m_rebuild(frameVertices()), m_choice(frameVertices()) {
    setDrawable(true);
}

void Terrain::clearGrid(bool keepMemory) {
    m_mapSize = 0;
    if (keepMemory) {
        m_vertices.clear();
        m_patches.clear();
        m_indices.clear();
    } else {
        // Given back, not only emptied: the charge goes with it.
        std::vector<Mesh::Vertex>().swap(m_vertices);
        std::vector<Patch>().swap(m_patches);
        std::vector<uint32_t>().swap(m_indices);
    }
    m_fill = Rend::FillShape();
    m_patchesPerSide = 0;
    m_levelDistances.clear();
    m_charge.release();
}

int32_t Terrain::patchesPerSide(int32_t cells, int32_t mapSize) {
    // A patch needs a cell: smaller sizes would divide by zero.
    const int32_t p = cells >= 1 && mapSize > 0 ? (mapSize - 1) / cells : 0;
    return p > kMaxPatchesPerSide ? 0 : p;
}

int32_t Terrain::cellsPerPatch() const {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(m_patchSize) - 1, INT32_MIN, INT32_MAX));
}

int64_t Terrain::buildBytes(int32_t n) const {
    const int32_t cells = cellsPerPatch();
    const int64_t patches = int64_t(patchesPerSide(cells, n)) * patchesPerSide(cells, n);
    return int64_t(n) * n * int64_t(sizeof(Mesh::Vertex)) + patches * int64_t(sizeof(Patch)) +
           patches * cells * cells * 6 * int64_t(sizeof(uint32_t));
}

void Terrain::setHeightMap(const Core::Ref<Img::Image2D>& map) {
    if (!map)
        return;
    m_heightMap = map;
    m_heightMapName = map->getName();
    const int32_t n = map->getWidth();
    // A grid built again at the same size (a scale that follows the time)
    // writes over the memory of the last: fresh memory at every frame would
    // cost more than the build.
    const bool sameSize = n == m_mapSize && buildBytes(n) == m_charge.bytes();
    clearGrid(sameSize);
    // The levels are chosen again for the new grid at the next draw, wherever
    // the camera stands.
    m_lastCameraPosition = Math::Vector3(999999, 999999, 999999);
    // A wider map would ask for a grid of a gigabyte and more.
    if (n <= 0 || n > kMaxMapSize)
        return;
    const int32_t cells = cellsPerPatch();
    if (!m_charge.take(buildBytes(n), "terrain grid")) {
        clearGrid();
        return;
    }
    m_mapSize = n;
    const size_t count = size_t(n) * size_t(n);
    // The heights are smoothed in an array of their own: eight passes over
    // the whole grid touch a quarter of the bytes the vertices would.
    std::vector<float> heights(count);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            heights[size_t(a) * size_t(n) + size_t(b)] = m_scale.y * static_cast<float>(map->getPixel(a, b) & 0xFF);
    // Along the array, running on across rows; then across rows. In place, so
    // later heights see the smoothed earlier ones.
    const int64_t total = static_cast<int64_t>(count);
    float* const y = heights.data();
    for (int pass = 0; pass < 4; ++pass)
        for (int64_t e = 2; e <= total - 3; ++e)
            y[e] = (y[e - 2] + y[e - 1] + y[e + 1] + y[e + 2]) / 4;
    for (int pass = 0; pass < 4; ++pass)
        for (int64_t e = n; e <= total - n - 1; ++e)
            y[e] = (y[e - n] + y[e + n]) / 2;

    m_vertices.reserve(count);
    const float step = 1.0f / static_cast<float>(n);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b) {
            Mesh::Vertex v;
            v.position = Math::Vector3(m_scale.x * static_cast<float>(a - n / 2),
                                       heights[size_t(a) * size_t(n) + size_t(b)],
                                       m_scale.z * static_cast<float>(b - n / 2));
            v.normal = Math::Vector3();
            v.uv = Math::Vector2(static_cast<float>(a) * step, static_cast<float>(b) * step);
            m_vertices.push_back(v);
        }

    const float half = static_cast<float>(n) / 2;
    const Math::Vector3 lo(-half * m_scale.x, 0, -half * m_scale.z);
    const Math::Vector3 hi(half * m_scale.x, m_scale.y, half * m_scale.z);
    setLocalBounds(Vis::BoundingSphere((lo + hi) * 0.5f, lo.distance(hi) / 2));

    m_cellsPerPatch = cells;
    m_levelCount = levelsFor(m_patchSize);
    buildPatches();
}

bool Terrain::rebuild(const Math::Vector3& scale, int32_t patchSize, double t) {
    const Math::Vector3 lastScale = m_scale;
    const int32_t lastPatchSize = m_patchSize;
    m_scale = scale;
    m_patchSize = patchSize;
    // The work is the grid: none for a map that builds nothing, too wide or
    // past what the content total has left beside this terrain's own.
    const int32_t n = m_heightMap ? m_heightMap->getWidth() : 0;
    const Core::ContentTotal& total = Core::contentTotal();
    const bool builds = n > 0 && n <= kMaxMapSize &&
                        (Core::budgetsLifted() || buildBytes(n) <= total.limit() - total.held() + m_charge.bytes());
    if (!m_rebuild.take(builds ? int64_t(n) * n : 0, t)) {
        m_scale = lastScale;
        m_patchSize = lastPatchSize;
        return false;
    }
    setHeightMap(m_heightMap);
    return true;
}

void Terrain::buildPatches() {
    m_patches.clear();
    m_levelDistances.clear();
    const int32_t c = m_cellsPerPatch, n = m_mapSize;
    m_patchesPerSide = patchesPerSide(c, n);
    const int32_t p = m_patchesPerSide;
    if (p == 0)
        return;
    m_patches.resize(size_t(p) * size_t(p));
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j) {
            Patch& patch = m_patches[size_t(i) * size_t(p) + size_t(j)];
            patch.level = 0;
            // The patch's last row and column are not taken into its box.
            Math::Vector3 lo(999999, 999999, 999999), hi(-999999, -999999, -999999);
            for (int32_t a = j * c; a < j * c + c; ++a)
                for (int32_t b = i * c; b < i * c + c; ++b) {
                    const Math::Vector3& v = m_vertices[size_t(a) * size_t(n) + size_t(b)].position;
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
            patch.bounds = Vis::BoundingSphere((lo + hi) * 0.5f, 0.6f * lo.distance(hi));
            patch.centre = patch.bounds.center();
            patch.previousRow = i > 0 ? (i - 1) * p + j : -1;
            patch.nextRow = i + 1 < p ? (i + 1) * p + j : -1;
            patch.previousColumn = j > 0 ? i * p + j - 1 : -1;
            patch.nextColumn = j + 1 < p ? i * p + j + 1 : -1;
        }
    const float size = static_cast<float>(m_patchSize);
    for (int32_t k = 0; k < m_levelCount; ++k) {
        const float m = static_cast<float>(k + k / 2 + 1);
        m_levelDistances.push_back(Core::saturateToInt(size * size * m_scale.x * m_scale.z * (m * m)));
    }
}

void Terrain::updateLevels(const Rend::Renderer& renderer) {
    const Vis::Frustum& frustum = renderer.getFrustum();
    const Camera* camera = renderer.getCamera();
    const Math::Vector3 eye = camera ? camera->getWorldPosition() : Math::Vector3();
    const int32_t levels = static_cast<int32_t>(m_levelDistances.size());
    for (Patch& patch : m_patches) {
        if (!patch.bounds.isVisible(frustum)) {
            patch.level = -1;
            continue;
        }
        const Math::Vector3 d = patch.centre - eye;
        const int32_t distance = Core::saturateToInt(d.dot(d));
        patch.level = 0;
        for (int32_t k = levels - 1; k >= 0; --k)
            if (distance >= m_levelDistances[size_t(k)]) {
                patch.level = k;
                break;
            }
    }
}

uint32_t Terrain::vertexIndex(int32_t j, int32_t i, const Patch& patch, int32_t d, int32_t e) const {
    const int32_t c = m_cellsPerPatch;
    auto neighbour = [this](int32_t index) -> const Patch* {
        return index >= 0 ? &m_patches[size_t(index)] : nullptr;
    };
    if (e == 0 || e == c) {
        const Patch* other = neighbour(e == 0 ? patch.previousRow : patch.nextRow);
        if (other && patch.level < other->level)
            d -= d % (1 << other->level);
    }
    if (d == 0 || d == c) {
        const Patch* other = neighbour(d == 0 ? patch.previousColumn : patch.nextColumn);
        if (other && patch.level < other->level)
            e -= e % (1 << other->level);
    }
    // A step that does not divide the cells ends past the patch's edge.
    d = std::min(d, c);
    e = std::min(e, c);
    const int64_t n = m_mapSize;
    return static_cast<uint32_t>((int64_t(j) * c + d) * n + (int64_t(i) * c + e));
}

void Terrain::buildIndices(std::vector<uint32_t>& indices) const {
    indices.clear();
    const int32_t p = m_patchesPerSide, c = m_cellsPerPatch;
    // The longest list, every patch at full detail, as charged: the list never
    // grows past it.
    indices.reserve(size_t(p) * size_t(p) * size_t(c) * size_t(c) * 6);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j) {
            const Patch& patch = m_patches[size_t(i) * size_t(p) + size_t(j)];
            if (patch.level < 0)
                continue;
            const int32_t s = 1 << patch.level;
            for (int32_t z = 0; z < c; z += s)
                for (int32_t x = 0; x < c; x += s) {
                    const uint32_t p00 = vertexIndex(j, i, patch, x, z);
                    const uint32_t p10 = vertexIndex(j, i, patch, x + s, z);
                    const uint32_t p11 = vertexIndex(j, i, patch, x + s, z + s);
                    const uint32_t p01 = vertexIndex(j, i, patch, x, z + s);
                    indices.insert(indices.end(), {p00, p01, p11, p11, p10, p00});
                }
        }
}

void Terrain::computeNormals(const std::vector<uint32_t>& indices) {
    const size_t count = m_vertices.size();
    for (const uint32_t k : indices)
        if (k < count)
            m_vertices[k].normal = Math::Vector3();
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t k0 = indices[t], k1 = indices[t + 1], k2 = indices[t + 2];
        if (k0 >= count || k1 >= count || k2 >= count)
            continue;
        const Math::Vector3& p0 = m_vertices[k0].position;
        const Math::Vector3 face = (m_vertices[k1].position - p0).cross(m_vertices[k2].position - p0);
        m_vertices[k0].normal += face;
        m_vertices[k1].normal += face;
        m_vertices[k2].normal += face;
    }
    for (const uint32_t k : indices)
        if (k < count)
            m_vertices[k].normal.normalize();
}

void Terrain::onDraw(Rend::Renderer* renderer) {
    if (!renderer || m_vertices.empty() || !m_material.get())
        return;
    // Without a camera there is nothing to choose by: the last choice stays.
    // Passes over one scene (shadows, several effects) draw it more than once
    // in a frame: the camera that made the choice makes none again.
    if (const Camera* camera = renderer->getCamera()) {
        const Math::Vector3 moved = camera->getWorldPosition() - m_lastCameraPosition;
        const Math::Vector3 turned = camera->getWorldRotation() - m_lastCameraRotation;
        if ((movedPast(moved, m_movementDelta) || movedPast(turned, m_rotationDelta)) &&
            m_choice.take(int64_t(m_vertices.size()) + kDrawUnits, renderer->getAnimationTime())) {
            updateLevels(*renderer);
            buildIndices(m_indices);
            if (getStoredFlag())
                computeNormals(m_indices);
            m_fill = Rend::indexedShape(m_indices.data(), m_indices.size(), m_vertices.size(),
                                        [&](uint32_t k) { return m_vertices[k].position; });
            m_lastCameraRotation = camera->getWorldRotation();
            m_lastCameraPosition = camera->getWorldPosition();
        }
    }
    if (!m_indices.empty())
        renderer->draw(*this);
}

void Terrain::read(std::istream& in) {
    Node::read(in);
    Core::readInt32(in, m_patchSize);
    Core::readInt32(in, m_storedLevelCount);
    m_levelCount = m_storedLevelCount;
    for (int i = 0; i < 3; ++i)
        Core::readFloat(in, m_scale[i]);
    std::string material = readText(in);
    setMaterial(findMaterial(material));
    m_material.resolve(std::move(material), m_material.get());
    std::string map = readText(in);
    const Img::ImageManager* images = Img::ImageManager::existingInstance();
    const Core::Ref<Img::Image> found = images && !map.empty() ? images->find(map) : Core::Ref<Img::Image>();
    setHeightMap(Core::Ref<Img::Image2D>(dynamic_cast<Img::Image2D*>(found.get())));
    m_heightMapName = std::move(map);
}

void Terrain::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_patchSize);
    Core::writeInt32(out, m_storedLevelCount);
    for (int i = 0; i < 3; ++i)
        Core::writeFloat(out, m_scale[i]);
    Core::writeString(out, m_material.name());
    Core::writeString(out, m_heightMapName);
}

TerrainController::TerrainController() {
    setName("TerrainCtrl");
    Core::Ref<Core::Vector3Variable> scale(new Core::Vector3Variable);
    add("Scale", scale, "scale");
    scale->setFlagA(1);
    Core::Ref<Core::EnumVariable> size(new Core::EnumVariable);
    for (const int32_t n : {9, 17, 33, 65, 129, 257})
        size->addEntry("PATCH_SIZE_" + std::to_string(n), n);
    add("PatchSize", size, "size");
    size->setValue(std::string("PATCH_SIZE_17"));
    size->setFlagA(1);
    add("Movement Delta", Core::Ref<Core::Variable>(new Core::FloatVariable), "movement delta");
    add("Rotation Delta", Core::Ref<Core::Variable>(new Core::FloatVariable), "rotation delta");
}

void TerrainController::apply(float t) {
    Terrain* terrain = dynamic_cast<Terrain*>(getNode());
    if (!terrain)
        return;
    // Each record starts from the terrain's own value: a missing variable
    // hands nothing new over.
    Core::Vector3Value scale;
    scale.set(terrain->getScale());
    evaluate("Scale", t, &scale);
    Core::IntegerValue size;
    size.set(terrain->getPatchSize());
    evaluate("PatchSize", t, &size);
    Core::FloatValue delta;
    delta.set(terrain->getMovementDelta());
    evaluate("Movement Delta", t, &delta);
    terrain->setMovementDelta(delta.get());
    delta.set(terrain->getRotationDelta());
    evaluate("Rotation Delta", t, &delta);
    terrain->setRotationDelta(delta.get());
    // A held-back rebuild leaves the terrain as it was, so that the next
    // update asks again.
    if (!(scale.get() == terrain->getScale()) || size.get() != terrain->getPatchSize())
        terrain->rebuild(scale.get(), size.get(), t);
}

} // namespace SG
