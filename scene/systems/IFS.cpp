#include "scene/systems/IFS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/DrawWork.h"
#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "platform/GLContext.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace SG {

namespace {

// A generation is all or nothing: systems take turns at the budget.
Core::TurnedBudget s_kind("IFS points", "IFS turn", IFSSystem::kFramePoints);

Core::ContentTotal& heldPoints() {
    static Core::ContentTotal total("IFS points", IFSSystem::kTotalPoints);
    return total;
}

// A draw takes one of this many values.
constexpr uint32_t kDraws = 1000;

bool sameMaps(const std::vector<IFSSystem::Map>& a, const std::vector<IFSSystem::Map>& b) {
    // By bits, so that a NaN coefficient is the same map at the next update.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(IFSSystem::Map)) == 0;
}

} // namespace

IFSSystem::IFSSystem() : m_buffer(std::make_unique<Rend::BufferObject>()), m_work(s_kind) {
    setDrawable(true);
}

IFSSystem::~IFSSystem() = default;

void IFSSystem::setCount(int32_t n) {
    m_storedCount = n;
    m_count = std::clamp(n, 1, kMaxCount);
    m_buffer->destroy();
    m_charge.release();
    m_pointCharge.release();
    m_drawCount = 0;
    m_drawnMaps.clear();
}

void IFSSystem::setMap(int32_t index, float x0, float x1, float y0, float y1, float x2, float y2, float p) {
    if (index < 0 || index >= kMaxMaps)
        return;
    if (static_cast<size_t>(index) >= m_maps.size())
        m_maps.resize(static_cast<size_t>(index) + 1);
    m_maps[static_cast<size_t>(index)] = {x0, x1, x2, y0, y1, y2, p};
}

void IFSSystem::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material.set(material);
    sortByMaterial(*this, material.get(), 4);
}

int32_t IFSSystem::generate(Math::Vector4* out) {
    // The map each draw chooses, found once rather than searched at every point.
    std::array<const Map*, kDraws> chosen;
    for (uint32_t k = 0; k < kDraws; ++k) {
        const float r = static_cast<float>(k) / 1000;
        const auto first =
            std::find_if(m_maps.begin(), m_maps.end(), [r](const Map& map) { return map.p > r; });
        chosen[k] = first != m_maps.end() ? &*first : &m_maps.back();
    }
    m_random.setSeed(0);
    float x = 0, y = 0, m = 0;
    int32_t written = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const Map& map = *chosen[m_random.nextInt() % kDraws];
        const float nx = map.a * x + map.b * y + map.c;
        y = map.d * x + map.e * y + map.f;
        x = nx;
        // An expanding map runs off to infinity: such points are not drawn
        // and stay out of the bounds.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        m = std::max({m, std::fabs(x), std::fabs(y)});
        out[written++] = {x, y, 0, 1};
    }
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), m / 2));
    return written;
}

void IFSSystem::onPreUpdate(float t) {
    if (!isDrawable() || !m_material.get() || m_count <= 0 || m_maps.empty())
        return;
    // The buffer lives on the GPU: without a context nothing is generated.
    if (!Rend::isGLContextCurrent())
        return;
    if (m_buffer->exists() && !m_drawnMaps.empty() && sameMaps(m_maps, m_drawnMaps))
        return;
    const size_t bytes = (static_cast<size_t>(m_count) + 2) * sizeof(Math::Vector4);
    if (!m_buffer->exists() && !(m_pointCharge.take(m_count, "IFS points", heldPoints()) &&
                                 m_charge.take(static_cast<int64_t>(bytes), "IFS point buffer"))) {
        m_pointCharge.release();
        return;
    }
    if (!m_work.take(m_count, t))
        return;
    if (!m_buffer->exists()) {
        if (!m_buffer->create(Rend::BufferObject::kArrayBuffer, false) || !m_buffer->bind()) {
            m_buffer->destroy();
            m_charge.release();
            m_pointCharge.release();
            return;
        }
        const bool made =
            m_buffer->setData(static_cast<int>(bytes), nullptr, Rend::BufferObject::kDynamicDraw);
        m_buffer->unbind();
        if (!made) {
            m_buffer->destroy();
            m_charge.release();
            m_pointCharge.release();
            return;
        }
    }
    if (!m_buffer->bind())
        return;
    // A buffer that cannot be mapped keeps the previous points.
    if (auto* mapped = static_cast<Math::Vector4*>(m_buffer->map(Rend::BufferObject::kWriteOnly))) {
        const int32_t written = generate(mapped);
        // Contents lost while mapped must not be drawn.
        const bool kept = m_buffer->unmap();
        m_drawCount = kept ? written : 0;
        m_drawnMaps = kept ? m_maps : std::vector<Map>();
    }
    m_buffer->unbind();
}

void IFSSystem::onDraw(Rend::Renderer* renderer) {
    const Core::Ref<Rend::Shader>& material = m_material.get();
    // Only what a generation wrote is drawn, never the buffer's first contents.
    if (!renderer || !material || m_drawCount == 0)
        return;
    // Its points pay from the frame's drawn work: past it, the first of them,
    // which the chaos game spreads over the whole figure.
    const int64_t drawn = Core::DrawWork::pointsDrawn(this, int64_t(m_drawCount), renderer->getAnimationTime());
    if (drawn <= 0 || !m_buffer->bind())
        return;
    glVertexPointer(4, GL_FLOAT, sizeof(Math::Vector4), nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    material->apply(*renderer);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    Rend::DriverQueue::drawArrays(GL_POINTS, 0, static_cast<GLsizei>(drawn));
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    material->restore(*renderer);
    renderer->countTriangles(2 * m_count);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_buffer->unbind();
    REND_CHECK_GL("SG::IFSSystem::onDraw");
}

void IFSSystem::read(std::istream& in) {
    Node::read(in);
    int32_t count = 0;
    Core::readInt32(in, count);
    setCount(count);
    std::string materialName = readText(in);
    const auto material = findMaterial(materialName);
    m_material.resolve(std::move(materialName), material);
}

void IFSSystem::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_storedCount);
    Core::writeString(out, m_material.name());
}

IFSSystemController::IFSSystemController() {
    setName("IFSController");
    Core::Ref<Core::IntegerVariable> index(new Core::IntegerVariable);
    index->setFlagA(1);
    add("Index", index, "IFS set index");
    add("X", Core::Ref<Core::Variable>(new Core::Vector3Variable), "X coeffs");
    add("Y", Core::Ref<Core::Variable>(new Core::Vector3Variable), "Y coeffs");
    Core::Ref<Core::FloatVariable> prob(new Core::FloatVariable);
    prob->setFlagA(1);
    add("Prob", prob, "probability");
}

void IFSSystemController::apply(float t) {
    IFSSystem* system = dynamic_cast<IFSSystem*>(getNode());
    if (!system)
        return;
    Core::IntegerValue index;
    Core::FloatValue prob;
    Core::Vector3Value x, y;
    evaluate("Index", t, &index);
    evaluate("Prob", t, &prob);
    evaluate("X", t, &x);
    evaluate("Y", t, &y);
    const Math::Vector3 &a = x.get(), &b = y.get();
    system->setMap(index.get(), a.x, a.y, b.x, b.y, a.z, b.z, prob.get());
}

} // namespace SG
