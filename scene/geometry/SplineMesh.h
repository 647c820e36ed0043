#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {

// Lays copies of one library mesh along the path that the node's own
// "Transform" controller animates: each copy takes the position, rotation and
// scale of the animation at its sample time, wrapped into [begin, end], while
// the node itself stays at its parent's origin.
class SplineMesh : public Node {
public:
    // One sample: its position and the rows of rotation x diag(scale).
    struct Frame {
        Math::Vector3 position, row0, row1, row2;
    };

    // Samples a stored count can ask for; a larger count is used as this.
    static constexpr int32_t kMaxFrames = 1 << 16;
    // The samples every spline mesh together takes in a frame: two at the cap.
    static constexpr int64_t kFrameSamples = 2 * int64_t(kMaxFrames);

    SplineMesh();
    ~SplineMesh() override;

    // Takes the mesh (or none) and its draw order: sort order 3 and transparent
    // for a blended mesh, else 0 and opaque.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // Its mesh's name, or the name it was read with when the library had no
    // mesh of that name.
    const std::string& getMeshName() const;

    void setCount(int32_t count) { m_count = count; }
    int32_t getCount() const { return m_count; }
    void setDistance(float distance) { m_distance = distance; }
    float getDistance() const { return m_distance; }
    void setOffset(float offset) { m_offset = offset; }
    float getOffset() const { return m_offset; }
    void setRange(float begin, float end) { m_begin = begin, m_end = end; }
    void getRange(float& begin, float& end) const { begin = m_begin, end = m_end; }
    const std::vector<Frame>& getFrames() const { return m_frames; }

    // Samples the path again and puts the node at its parent's origin. Without
    // a mesh, samples, or a "Transform" controller with all three channels, the
    // frames of the last update stay and the node is left alone. The samples
    // are paid from a frame budget that every spline mesh shares (one past it
    // keeps its last frames, and they take turns), and the frames are charged
    // to the content total (past it none are kept, with one log line).
    void onPostUpdate(float t) override;
    // Each frame's copy, under the node's scale once more. The copies are held
    // as an array's are: past the cap or the frame budget, an even spread.
    void onDraw(Rend::Renderer* renderer) override;
    // Whether the last sampling waits for its turn.
    bool isWaiting() const { return m_work.waiting(); }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // The node record, then the mesh name, count, distance, offset, begin, end.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // The count used for sampling: at least 0, at most kMaxFrames.
    size_t usableCount() const;

    Core::Ref<Mesh> m_mesh;
    std::string m_meshName;
    int32_t m_count = 4;
    float m_distance = 1.0f;
    float m_offset = 1.0f / 30.0f;
    float m_begin = 0.0f;
    float m_end = 1.0f;
    std::vector<Frame> m_frames;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
};

// Animates a spline mesh's sample spacing ("Distance") and phase ("Offset").
class SplineMeshController : public Controller {
public:
    SplineMeshController();

    void apply(float t) override;
};

CORE_CREATOR(SplineMesh);
CORE_CREATOR(SplineMeshController);

} // namespace SG
