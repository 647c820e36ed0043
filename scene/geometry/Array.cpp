/*
 * Draws repeated copies: a library mesh in the cells of a grid, or another node's drawing in
 * turned steps, with a controller that animates the latter. The grid hands drawMeshCopies a
 * function from copy index to matrix, while the radial array pushes one matrix per copy and calls
 * its target's onDraw. Reading stores counts as they come, past the limits of the setters, so both
 * drawing paths work from a count limited again at that point. A radial array that was read has
 * its target only after onLink has found it by name.
 */
#include "scene/geometry/Array.h"

#include <algorithm>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "render/Renderer.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/MeshCopies.h"

namespace SG {

Array::Array() {
    setDrawable(true);
}

// A null mesh clears the name as well and sorts as opaque.
void Array::setMesh(const Core::Ref<Mesh>& mesh) {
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

void Array::setCountX(int32_t n) {
    m_count[0] = std::max(n, 1);
}

void Array::setCountY(int32_t n) {
    m_count[1] = std::max(n, 1);
}

void Array::setCountZ(int32_t n) {
    m_count[2] = std::max(n, 1);
}

// A grid past the limit is dropped whole, not cut short: 256 x 256 x 1 is exactly 65536 and is
// drawn, 257 x 256 x 1 is not.
int64_t Array::getDrawnCellCount() const {
    int64_t cells = 1;
    for (const int32_t n : m_count) {
        if (n < 1)
            return 0;
        // Checked at each step, so the product never passes 2^16 x 2^31.
        cells *= n;
        if (cells > kMaxCells)
            return 0;
    }
    return cells;
}

// With spacing 3, a count of 5 gives offsets from -6 to 6 and a count of 4 gives -6 to 3.
Math::Vector3 Array::getCellOffset(int32_t x, int32_t y, int32_t z) const {
    // Integer halves, truncated toward zero.
    return {static_cast<float>(x - m_count[0] / 2) * m_spacing.x,
            static_cast<float>(y - m_count[1] / 2) * m_spacing.y,
            static_cast<float>(z - m_count[2] / 2) * m_spacing.z};
}

// Worked out in each update, so the setters need not touch the bounds. Counts 4, 2, 1 with spacing
// 1, 3, 1 give extents 4, 6, 1 and a radius of 3.
void Array::onPreUpdate(float) {
    float extent = static_cast<float>(m_count[0]) * m_spacing.x;
    const float y = static_cast<float>(m_count[1]) * m_spacing.y;
    const float z = static_cast<float>(m_count[2]) * m_spacing.z;
    if (y > extent)
        extent = y;
    if (z > extent)
        extent = z;
    setLocalBounds(Vis::BoundingSphere(getPivot(), extent / 2));
}

void Array::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_mesh)
        return;
    const int64_t cells = getDrawnCellCount();
    if (cells == 0)
        return;
    const Math::Matrix4 world = getWorldMatrix();
    // Neither divisor can be 0 here, as a count below 1 gave no cells above. With nx = 4 and ny =
    // 3, index 17 is cell (1, 1, 1), since 1 + 1 x 4 + 1 x 12 = 17.
    const int64_t nx = m_count[0], ny = m_count[1];
    drawMeshCopies(renderer, m_mesh, cells, [&](int64_t i) {
        // Cells run along x first, then y, then z.
        Math::Matrix4 cell;
        Math::Matrix4::makeTranslation(cell, getCellOffset(int32_t(i % nx), int32_t(i / nx % ny), int32_t(i / nx / ny)));
        return world * cell;
    });
}

void Array::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    // Set directly, not through setMesh: a read array keeps its draw order.
    m_mesh = library ? library->find(name) : Core::Ref<Mesh>();
    // Moved only after the lookup has used it. The name is kept even when no mesh was found, so
    // write puts the same name back.
    m_meshName = std::move(name);
    for (int i = 0; i < 3; ++i)
        Core::readFloat(in, m_spacing[i]);
    for (int32_t& n : m_count)
        Core::readInt32(in, n);
}

void Array::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
    for (int i = 0; i < 3; ++i)
        Core::writeFloat(out, m_spacing[i]);
    for (const int32_t n : m_count)
        Core::writeInt32(out, n);
}

RadialArray::RadialArray() {
    setDrawable(true);
}

// A null target leaves the last bounds in place.
void RadialArray::setTarget(const Core::Ref<Node>& target) {
    m_target.set(target.get());
    if (target)
        setLocalBounds(target->getLocalBounds());
}

void RadialArray::setCount(int32_t count) {
    m_count = std::clamp(count, 1, kMaxCopies);
}

// 0 and negative values become 1, and 9 wraps to 1. A multiple of 8 leaves no bit set, and the
// copies are then not turned.
void RadialArray::setAxis(int32_t axis) {
    m_axis = std::max(axis, 1) & 7;
}

int32_t RadialArray::getDrawnCopyCount() const {
    return std::clamp(m_count, 0, kMaxCopies);
}

Math::Matrix4 RadialArray::getCopyMatrix(int32_t i) const {
    Math::Matrix4 m;
    // Also keeps the division by count - 1 below away from 0.
    if (m_count <= 1) {
        Math::Matrix4::makeIdentity(m);
        return m;
    }
    const float b1 = m_axis & 1 ? 1.0f : 0.0f;
    const float b2 = m_axis & 2 ? 1.0f : 0.0f;
    const float b4 = m_axis & 4 ? 1.0f : 0.0f;
    // Copy 0 is not turned. With count 5, angle 2 and offset 1 the step is 0.5, so the last copy
    // reaches the full angle.
    const float step = m_angle / static_cast<float>(m_count - 1) * m_offset;
    const float a = static_cast<float>(i) * step;
    // The two vectors order the axis bits differently: 1, 4, 2 for the point and 2, 1, 4 for the
    // angles. Axis 1 gives the point (radius, 0, 0) and the angles (0, a, 0).
    const Math::Vector3 point(b1 * m_radius, b4 * m_radius, b2 * m_radius);
    Math::Matrix4::makeTransform(m, Math::Vector3(), point, Math::Vector3(1, 1, 1),
                                 Math::Vector3(b2 * a, b1 * a, b4 * a));
    return m;
}

void RadialArray::onLink(const Core::Ref<Node>& root) {
    if (!root)
        return;
    Node* found = m_target.find(root);
    m_target.resolve(found);
    if (found)
        setLocalBounds(found->getLocalBounds());
}

// The target's bounds may change after linking, so they are copied again in each update.
void RadialArray::onPreUpdate(float) {
    if (const Node* target = m_target.get())
        setLocalBounds(target->getLocalBounds());
}

void RadialArray::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_target.get())
        return;
    // Two radial arrays can target each other, so drawing could come back to this method; a pass
    // the guard refuses ends before it draws anything.
    ShowGuard guard(m_showing, ShowGuard::Walk::kDraw);
    if (!guard.entered())
        return;
    // The link does not own the target, so a counted reference holds it while its onDraw runs.
    const Core::Ref<Node> target(m_target.get());
    const int32_t count = getDrawnCopyCount();
    for (int32_t i = 0; i < count && ShowGuard::takeCopies(1); ++i) {
        renderer->pushMatrix(getCopyMatrix(i));
        target->onDraw(renderer);
        renderer->popMatrix();
    }
}

// The fields must be read in the order write puts them. The radius is not in the record and keeps
// its present value.
void RadialArray::read(std::istream& in) {
    Node::read(in);
    Core::readInt32(in, m_count);
    Core::readInt32(in, m_axis);
    Core::readFloat(in, m_offset);
    Core::readFloat(in, m_angle);
    m_target.setStoredName(readText(in));
}

void RadialArray::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_count);
    Core::writeInt32(out, m_axis);
    Core::writeFloat(out, m_offset);
    Core::writeFloat(out, m_angle);
    m_target.write(out);
}

namespace {

// The caller names V, while T follows from the value passed.
template <class V, class T>
void declare(Core::VariableMap& map, const char* key, const char* description, T value, uint8_t flagA) {
    Core::Ref<V> variable(new V);
    map.add(key, variable, description);
    variable->setValue(value);
    variable->setFlagA(flagA);
}

} // namespace

RadialArrayController::RadialArrayController() {
    setName("RadialArrayCtrl");
    declare<Core::IntegerVariable>(*this, "Count", "count", 4, 1);
    declare<Core::IntegerVariable>(*this, "Axis", "axis", 1, 1);
    declare<Core::FloatVariable>(*this, "Offset", "angle offset", 0.0f, 0);
    declare<Core::FloatVariable>(*this, "Angle", "max angle", 0.0f, 0);
    declare<Core::FloatVariable>(*this, "Radius", "radius", 0.0f, 0);
}

void RadialArrayController::apply(float t) {
    RadialArray* array = dynamic_cast<RadialArray*>(getNode());
    if (!array)
        return;
    // Each value starts from the array's own, which a missing variable or one
    // stored as another kind leaves in place.
    Core::IntegerValue count, axis;
    Core::FloatValue offset, angle, radius;
    count.set(array->getCount());
    axis.set(array->getAxis());
    offset.set(array->getOffset());
    angle.set(array->getAngle());
    radius.set(array->getRadius());
    evaluate("Count", t, &count);
    evaluate("Axis", t, &axis);
    evaluate("Offset", t, &offset);
    evaluate("Angle", t, &angle);
    evaluate("Radius", t, &radius);
    // Going through the setters holds animated counts and axes to their limits, and also brings a
    // count that was read out of range back into it.
    array->setCount(count.get());
    array->setAxis(axis.get());
    array->setOffset(offset.get());
    array->setAngle(angle.get());
    array->setRadius(radius.get());
}

} // namespace SG
