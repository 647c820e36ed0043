/*
 * Draws a mesh many times along a path, each copy a fixed time offset behind the one before, and
 * lets a controller drive the offset and the count. An update only notes the time; the first draw
 * after a change walks the path and keeps the frames, which later draws reuse. Walks share a frame
 * budget, and a snake waiting for its turn draws the frames it already has.
 */
#include "scene/systems/Snake.h"

#include <algorithm>
#include <bit>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/MeshCopies.h"

namespace SG {

namespace {

// A walk is all or nothing: snakes take turns at the budget.
Core::TurnedBudget s_kind("snake copies", "snake turn", Snake::kFrameCopies);

// Comparing bits lets a value that is not a number equal itself, so it does not cause a new walk
// at every draw.
bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

} // namespace

Snake::Snake() : m_work(s_kind) {
    setDrawable(true);
    // A fixed sphere around the origin: it is not derived from the path or the copies.
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 512.0f));
}

Snake::~Snake() = default;

void Snake::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh = mesh;
    m_meshName = mesh ? mesh->getName() : std::string();
}

int32_t Snake::getDrawnCount() const {
    return std::clamp(m_count, 0, kMaxCount);
}

// The copies' frames one after another, head first: each aimed from the last
// copy's position to its own, up from the last copy's z axis.
class Snake::Walk {
public:
    explicit Walk(const Snake& snake) : m_snake(snake) {
        // Two points ahead of the head give the first up vector. At time 10 with offset 0.5 these
        // are the positions at 11 and 10.5; the copies then stand at 10, 9.5, 9 and so on. The
        // head is aimed from the point at 11.
        const float t = snake.m_time, o = snake.m_offset;
        m_from = snake.getPositionAt(t + 2 * o);
        Math::Vector3 x, y;
        Math::frameFromPoints(m_from, snake.getPositionAt(t + o), x, y, m_up);
    }
    Math::Matrix4 next() {
        const Math::Vector3 to = m_snake.getPositionAt(m_snake.m_time - float(m_index++) * m_snake.m_offset);
        Math::Vector3 x, y, z;
        Math::frameFromDirection(m_from, to, m_up, x, y, z);
        Math::Matrix4 frame;
        Math::Matrix4::makeFrame(frame, to, x, y, z);
        m_from = to;
        m_up = z;
        return frame;
    }

private:
    const Snake& m_snake;
    Math::Vector3 m_from, m_up;
    int32_t m_index = 0;
};

void Snake::copyMatrices(std::vector<Math::Matrix4>& out) const {
    out.clear();
    Walk walk(*this);
    for (int32_t i = getDrawnCount(); i > 0; --i)
        out.push_back(walk.next());
}

void Snake::onPostUpdate(float t) {
    m_time = t;
    // The copies' frames come from the path, so the node's own position and rotation are cleared
    // rather than added to them.
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
}

void Snake::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_mesh)
        return;
    const int32_t count = getDrawnCount();
    const bool walked = m_walked && m_walkedCount == count && sameBits(m_walkedTime, m_time) &&
                        sameBits(m_walkedOffset, m_offset);
    if (!walked && m_work.take(count, m_time)) {
        // Noted before the charge is tried: a refused charge is not tried again until time, offset
        // or count changes, and until then no copies are drawn.
        m_walked = true;
        m_walkedTime = m_time;
        m_walkedOffset = m_offset;
        m_walkedCount = count;
        // Storage of another size is released before the charge is taken, so that the memory held
        // matches the bytes charged.
        if (m_frames.capacity() != size_t(count))
            std::vector<Math::Matrix4>().swap(m_frames);
        if (m_charge.take(int64_t(count) * int64_t(sizeof(Math::Matrix4)), "snake copies")) {
            m_frames.reserve(size_t(count));
            copyMatrices(m_frames);
        } else {
            m_frames.clear();
        }
    }
    drawMeshCopies(renderer, m_mesh, int64_t(m_frames.size()),
                   [this](int64_t i) { return m_frames[size_t(i)]; });
}

void Snake::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    m_mesh = library && !name.empty() ? library->find(name) : Core::Ref<Mesh>();
    // The name is kept even when no mesh was found, so that writing can return it. Count and
    // offset are not part of this record.
    m_meshName = std::move(name);
}

void Snake::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
}

SnakeController::SnakeController() {
    setName("SnakeCtrl");
    add("Offset", new Core::FloatVariable, "offset");
    Core::Ref<Core::IntegerVariable> count(new Core::IntegerVariable);
    add("Count", count, "count");
    count->setValue(10);
}

// Does nothing on a node that is not a Snake. Both variables are evaluated before either result is
// set.
void SnakeController::apply(float t) {
    auto* snake = dynamic_cast<Snake*>(getNode());
    if (!snake)
        return;
    // Each evaluation starts from the snake's own value, so that a variable that
    // cannot give one leaves it as it is.
    Core::FloatValue offset;
    offset.set(snake->getOffset());
    evaluate("Offset", t, &offset);
    Core::IntegerValue count;
    count.set(snake->getCount());
    evaluate("Count", t, &count);
    snake->setCount(count.get());
    snake->setOffset(offset.get());
}

} // namespace SG
