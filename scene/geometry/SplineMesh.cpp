#include "scene/geometry/SplineMesh.h"

#include <algorithm>
#include <cmath>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "math/Matrix4.h"
#include "render/Renderer.h"
#include "scene/MeshLibrary.h"
#include "scene/geometry/TransformSampler.h"
#include "scene/systems/MeshCopies.h"

namespace SG {

namespace {

Core::TurnedBudget& frameSamples() {
    static Core::TurnedBudget budget("spline mesh samples", "spline mesh turn", SplineMesh::kFrameSamples);
    return budget;
}

} // namespace

SplineMesh::SplineMesh() : m_work(frameSamples()) {
    setDrawable(true);
}

SplineMesh::~SplineMesh() = default;

void SplineMesh::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh = mesh;
    m_meshName = mesh ? mesh->getName() : std::string();
    if (mesh && mesh->hasFlags(Mesh::kBlended)) {
        setSortOrder(3);
        setTransparent();
    } else {
        setSortOrder(0);
        setOpaque();
    }
}

const std::string& SplineMesh::getMeshName() const {
    return m_mesh ? m_mesh->getName() : m_meshName;
}

size_t SplineMesh::usableCount() const {
    return size_t(std::clamp(m_count, 0, kMaxFrames));
}

void SplineMesh::onPostUpdate(float t) {
    if (!m_mesh || m_count < 1)
        return;
    TransformSampler path;
    if (!path.bind(*this, TransformSampler::kAllChannels))
        return;
    const size_t count = usableCount();
    if (!m_work.take(int64_t(count), t)) {
        // The last frames lie in the parent's space, as new ones would.
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    if (m_frames.capacity() != count)
        std::vector<Frame>().swap(m_frames);
    m_frames.clear();
    if (!m_charge.take(int64_t(count) * int64_t(sizeof(Frame)), "spline mesh frames")) {
        std::vector<Frame>().swap(m_frames);
        return;
    }
    m_frames.reserve(count);
    PathBounds bounds(getPosition());
    // A zero spacing or an empty range would make the remainders below divide
    // by zero: the phase is then 0 and the sample times are not wrapped.
    const float phase = m_distance != 0.0f ? std::fmod(m_offset, m_distance) : 0.0f;
    const float range = m_end - m_begin;
    for (size_t i = 0; i < count; ++i) {
        const float ti = m_begin + phase + float(i) * m_distance;
        const float w = range != 0.0f ? std::fmod(ti - m_begin, range) + m_begin : ti;
        const Math::Vector3 p = path.position(w), a = path.rotation(w), s = path.scale(w);
        Math::Matrix4 c;
        Math::Matrix4::makeRotationHPB(c, a.x, a.y, a.z);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                c.at(r, k) *= s[k];
        m_frames.push_back({p,
                            {c.get(0, 0), c.get(0, 1), c.get(0, 2)},
                            {c.get(1, 0), c.get(1, 1), c.get(1, 2)},
                            {c.get(2, 0), c.get(2, 1), c.get(2, 2)}});
        bounds.grow(p);
    }
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
    setLocalBounds(bounds.sphere(0.0f));
}

void SplineMesh::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_mesh)
        return;
    Math::Matrix4 n;
    Math::Matrix4::makeScale(n, getScale());
    drawMeshCopies(renderer, m_mesh, int64_t(m_frames.size()), [&](int64_t i) {
        const Frame& f = m_frames[size_t(i)];
        // The translation to the sample times a matrix whose columns are the
        // sampled rows in the order 1, 2, 0.
        Math::Matrix4 frame;
        Math::Matrix4::makeFrame(frame, f.position, f.row1, f.row2, f.row0);
        return frame * n;
    });
}

void SplineMesh::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    // Only the mesh: the node keeps its own draw order and transparency.
    m_mesh = library ? library->find(name) : Core::Ref<Mesh>();
    // A name the library does not know is written back as it was read.
    m_meshName = std::move(name);
    Core::readInt32(in, m_count);
    Core::readFloat(in, m_distance);
    Core::readFloat(in, m_offset);
    Core::readFloat(in, m_begin);
    Core::readFloat(in, m_end);
    // Sampled, and charged, at the first update.
    std::vector<Frame>().swap(m_frames);
    m_charge.release();
}

void SplineMesh::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
    Core::writeInt32(out, m_count);
    Core::writeFloat(out, m_distance);
    Core::writeFloat(out, m_offset);
    Core::writeFloat(out, m_begin);
    Core::writeFloat(out, m_end);
}

SplineMeshController::SplineMeshController() {
    setName("S.Mesh.Ctrl");
    Core::Ref<Core::FloatVariable> distance(new Core::FloatVariable);
    add("Distance", distance, "distance");
    distance->setValue(1.0f);
    add("Offset", new Core::FloatVariable, "offset");
}

void SplineMeshController::apply(float t) {
    auto* mesh = dynamic_cast<SplineMesh*>(getNode());
    if (!mesh)
        return;
    // Each evaluation starts from the node's own value, so that a variable that
    // cannot give one leaves it as it is.
    Core::FloatValue value;
    value.set(mesh->getDistance());
    evaluate("Distance", t, &value);
    mesh->setDistance(value.get());
    value.set(mesh->getOffset());
    evaluate("Offset", t, &value);
    mesh->setOffset(value.get());
}

} // namespace SG
