/*
 * Builds a ribbon that trails along the path of a node's controller, from the current time back by
 * its length, with two vertices per sample turned towards the eye. An update samples the path and
 * remakes the strip, its normals, fill and bounds, within a budget that the ribbons share; a draw
 * hands it to the renderer. The eye is learned only at a draw, so an update uses the one stored by
 * the last draw, and onDraw rebuilds a strip made before the first draw if the eye has moved.
 */
#include "scene/geometry/Ribbon.h"

#include <algorithm>

#include "core/Convert.h"
#include "core/Streamable.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/SiteFill.h"
#include "render/ShaderLibrary.h"
#include "scene/Camera.h"
#include "scene/geometry/TransformSampler.h"

namespace SG {

namespace {

Core::TurnedBudget& frameSamples() {
    static Core::TurnedBudget budget("ribbon samples", "ribbon turn", Ribbon::kFrameSamples);
    return budget;
}

} // namespace

Ribbon::Ribbon() : m_work(frameSamples()) {
    setDrawable(true);
}

Ribbon::~Ribbon() = default;

void Ribbon::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
    setSortOrder(material && material->isStateEnabled(Rend::StateType::Blend) ? 4 : 0);
}

const std::string& Ribbon::getMaterialName() const {
    return m_material ? m_material->getName() : m_materialName;
}

// A density of 9 and a length of 2 give (9 + 1) * 2 = 20 samples, if kMaxSamples allows. A result
// below 2 makes the update clear the strip.
int32_t Ribbon::sampleCount() const {
    // Widened before the addition, and saturated, so that no stored density or
    // length overflows the count or asks for unbounded arrays.
    const float n = float(int64_t(m_density) + 1) * m_length;
    return std::min(Core::saturateToInt(n), kMaxSamples);
}

void Ribbon::clear() {
    // Given back, not only emptied: the charge goes with it.
    std::vector<Math::Vector3>().swap(m_vertices);
    std::vector<Math::Vector3>().swap(m_normals);
    std::vector<Math::Vector2>().swap(m_texCoords);
    std::vector<uint32_t>().swap(m_indices);
    m_fill = Rend::FillShape();
    m_charge.release();
}

void Ribbon::onPostUpdate(float t) {
    const int32_t n = sampleCount();
    TransformSampler path;
    if (n < 2 || !path.bind(*this, TransformSampler::kPosition)) {
        clear();
        return;
    }
    if (!m_work.take(n, t)) {
        // The last strip lies in the parent's space, as a new one would.
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    // A strip as long as the last keeps its arrays.
    if (m_indices.capacity() != 6 * size_t(n))
        clear();
    m_vertices.clear();
    m_normals.clear();
    m_texCoords.clear();
    m_indices.clear();
    if (!m_charge.take(int64_t(n) * kSampleBytes, "ribbon strip")) {
        clear();
        return;
    }
    m_vertices.reserve(2 * size_t(n));
    m_normals.reserve(2 * size_t(n));
    m_texCoords.reserve(2 * size_t(n));
    // The capacity test above compares with this same 6 * n, although 6 * (n - 1) indices are
    // stored. The two must agree, or the arrays would be given back at each rebuild.
    m_indices.reserve(6 * size_t(n));
    PathBounds bounds(path.position(t));
    // n is at least 2 here, so the divisor is not 0. Twenty samples over a length of 2 lie 2/19
    // apart, from t at i = 0 to t - 2 at i = 19.
    const float dt = m_length / float(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const float s = float(i) / float(n - 1);
        const float ti = t - float(i) * dt;
        const Math::Vector3 a = path.position(ti);
        bounds.grow(a);
        // The neighbouring sample towards the head.
        const Math::Vector3 b = path.position(ti + dt);
        // The side is at right angles to both the line of sight and the path, so the strip turns
        // its flat face to the eye. It is applied both ways, which makes the ribbon twice m_width
        // across.
        Math::Vector3 side = (m_eye - a).cross(a - b);
        side.normalize();
        side *= m_width;
        m_vertices.push_back(a + side);
        m_vertices.push_back(a - side);
        m_normals.resize(m_normals.size() + 2);
        m_texCoords.emplace_back(0.0f, s);
        m_texCoords.emplace_back(1.0f, s);
    }
    // Two triangles fill each gap between samples: three samples give 0-2-3 and 0-3-1, then 2-4-5
    // and 2-5-3.
    for (uint32_t i = 0; i + 1 < uint32_t(n); ++i)
        m_indices.insert(m_indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1});
    computeNormals();
    m_fill = Rend::indexedShape(m_indices.data(), m_indices.size(), m_vertices.size(),
                                [&](uint32_t i) { return m_vertices[i]; });
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
    setLocalBounds(bounds.sphere(2.0f * m_width));
    m_builtAt = t;
    m_blind = !m_drawn;
}

void Ribbon::computeNormals() {
    m_normals.assign(m_vertices.size(), Math::Vector3());
    const size_t count = m_vertices.size();
    for (size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        const uint32_t a = m_indices[i], b = m_indices[i + 1], c = m_indices[i + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        // The cross product is left at twice the triangle's area in length, so larger triangles
        // weigh more in shared normals.
        const Math::Vector3 face = (m_vertices[b] - m_vertices[a]).cross(m_vertices[c] - m_vertices[a]);
        m_normals[a] += face;
        m_normals[b] += face;
        m_normals[c] += face;
    }
    for (Math::Vector3& normal : m_normals)
        normal.normalize();
}

void Ribbon::onDraw(Rend::Renderer* renderer) {
    if (!renderer)
        return;
    const Camera* camera = renderer->getCamera();
    const Math::Vector3 eye = camera ? camera->getWorldPosition() : Math::Vector3();
    const bool moved = eye.x != m_eye.x || eye.y != m_eye.y || eye.z != m_eye.z;
    m_eye = eye;
    m_drawn = true;
    // m_drawn is already set, so the rebuilt strip is not marked blind again. Passing the stored
    // build time keeps the strip at the moment its update chose.
    if (m_blind && moved)
        onPostUpdate(m_builtAt);
    m_blind = false;
    renderer->draw(*this);
}

void Ribbon::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const Rend::ShaderLibrary* library = Rend::ShaderLibrary::existingInstance();
    // setMaterial replaces the name, so the one just read has to be stored after it.
    setMaterial(library && !name.empty() ? library->find(name) : Core::Ref<Rend::Shader>());
    // A name the library does not know is written back as it was read.
    m_materialName = std::move(name);
    Core::readInt32(in, m_density);
    Core::readFloat(in, m_length);
    Core::readFloat(in, m_width);
}

void Ribbon::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMaterialName());
    Core::writeInt32(out, m_density);
    Core::writeFloat(out, m_length);
    Core::writeFloat(out, m_width);
}

} // namespace SG
