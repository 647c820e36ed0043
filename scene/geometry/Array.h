#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/Targets.h"

namespace SG {

// Draws one mesh of the mesh library in every cell of a grid of count.x by
// count.y by count.z cells, spacing apart, centred on the node (an even count
// sits one cell towards the negative side).
class Array : public Node {
public:
    // The most cells drawn: an array of more draws nothing.
    static constexpr int64_t kMaxCells = 1 << 16;

    Array();

    // Also the draw order: a mesh with a blending material sorts as transparent
    // (order 3), anything else as opaque (order 0). Reading does not call it.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // The mesh's name, or the name read when the library had no such mesh.
    const std::string& getMeshName() const { return m_mesh ? m_mesh->getName() : m_meshName; }

    // Each count is at least 1 when set here; a read record keeps what it holds.
    void setCountX(int32_t n);
    void setCountY(int32_t n);
    void setCountZ(int32_t n);
    int32_t getCountX() const { return m_count[0]; }
    int32_t getCountY() const { return m_count[1]; }
    int32_t getCountZ() const { return m_count[2]; }
    void setSpacing(float x, float y, float z) { m_spacing = {x, y, z}; }
    const Math::Vector3& getSpacing() const { return m_spacing; }

    // The cells drawn: the product of the counts, or 0 when a count is below 1
    // or the product passes kMaxCells.
    int64_t getDrawnCellCount() const;
    // The offset of the cell in column x, row y, layer z (each from 0).
    Math::Vector3 getCellOffset(int32_t x, int32_t y, int32_t z) const;

    // Local bounds: a sphere about the pivot whose radius is half the largest
    // of count times spacing along the three axes.
    void onPreUpdate(float t) override;
    // Every cell under the world matrix times the cell's translation, pushed on
    // top of the world matrix the scene pushed already: the node's transform
    // acts twice, which content is made for. The copies' vertices are held to
    // the cap of one object and to the frame budget that every array and
    // spline mesh shares; past either an even spread of the cells is drawn.
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, the mesh name, the spacing, the three counts.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<Mesh> m_mesh;
    std::string m_meshName;
    int32_t m_count[3] = {1, 1, 1};
    Math::Vector3 m_spacing{1, 1, 1};
};

// Draws another node of the scene count times, each copy turned a step further
// about a point radius away from the node's origin. The axis bits choose the
// rotation: bit 1 pitch about a point on x, bit 2 heading about a point on z,
// bit 4 bank about a point on y.
class RadialArray : public Node {
public:
    // The most copies drawn.
    static constexpr int32_t kMaxCopies = 4096;

    RadialArray();

    // The target's local bounds become this node's. The target is not owned:
    // it must stay in the scene while it is the target.
    void setTarget(const Core::Ref<Node>& target);
    Node* getTarget() const { return m_target.get(); }
    const std::string& getTargetName() const { return m_target.getName(); }

    // At least 1 and at most kMaxCopies.
    void setCount(int32_t count);
    // (the larger of axis and 1) AND 7.
    void setAxis(int32_t axis);
    void setOffset(float offset) { m_offset = offset; }
    void setAngle(float angle) { m_angle = angle; }
    void setRadius(float radius) { m_radius = radius; }
    int32_t getCount() const { return m_count; }
    int32_t getAxis() const { return m_axis; }
    float getOffset() const { return m_offset; }
    float getAngle() const { return m_angle; }
    float getRadius() const { return m_radius; }

    // The copies drawn: none for a count below 1, at most kMaxCopies.
    int32_t getDrawnCopyCount() const;
    // The matrix of copy i: the turn by i steps of angle / (count - 1) x
    // offset about the rotation point. A single copy is not turned.
    Math::Matrix4 getCopyMatrix(int32_t i) const;

    // Finds the target by name under the root.
    void onLink(const Core::Ref<Node>& root) override;
    void onPreUpdate(float t) override;
    // The target's own drawing once per copy, under the copy's matrix; not its
    // transform, children or drawable flag.
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, count, axis, offset, angle, the target's name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    TargetLink m_target;
    int32_t m_count = 4;
    int32_t m_axis = 1;
    float m_offset = 0.7853982f;
    float m_angle = 6.2831855f;
    float m_radius = 1.0f;
    bool m_showing = false;
};

// Animates a radial array: "Count", "Axis", "Offset", "Angle", "Radius".
class RadialArrayController : public Controller {
public:
    RadialArrayController();

    void apply(float t) override;
};

CORE_CREATOR(Array);
CORE_CREATOR(RadialArray);
CORE_CREATOR(RadialArrayController);

} // namespace SG
