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
#include "math/Matrix4.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {

// A chain of copies of one mesh along the path of the node's own animated
// position: the head where the position is now, each further copy `offset`
// beats earlier, each turned along the path with its up axis carried over from
// the copy before. The copies' frames are walked at the first draw after an
// update that changed the time, count or offset, and kept for the draws after
// it. They are charged to the content total (past it nothing is drawn);
// walking them takes from the frame's budget of snake copies, and a snake
// whose turn has not come draws the frames it last walked.
class Snake : public Node {
public:
    // The most copies drawn; a larger count draws this many.
    static constexpr int32_t kMaxCount = 4096;
    // Copies all snakes may walk in one frame: two snakes at the cap.
    static constexpr int64_t kFrameCopies = int64_t(2) * kMaxCount;

    Snake();
    ~Snake() override;

    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // The mesh's name, or the name read when the library had no such mesh.
    const std::string& getMeshName() const { return m_mesh ? m_mesh->getName() : m_meshName; }
    void setOffset(float offset) { m_offset = offset; }
    float getOffset() const { return m_offset; }
    void setCount(int32_t count) { m_count = count; }
    int32_t getCount() const { return m_count; }
    float getTime() const { return m_time; }

    // The copies drawn: none for a count below 1, at most kMaxCount.
    int32_t getDrawnCount() const;
    // The frame of every drawn copy at the last update's time, head first:
    // axes in columns 0 to 2, the position in column 3.
    void copyMatrices(std::vector<Math::Matrix4>& out) const;
    // The frames the last draw used.
    const std::vector<Math::Matrix4>& getDrawnFrames() const { return m_frames; }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // Keeps t and clears the node's position and rotation, so that the copies
    // sit in the parent's space.
    void onPostUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then the mesh name. Offset and count are not stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    class Walk;

    Core::Ref<Mesh> m_mesh;
    std::string m_meshName;
    float m_offset = 1.0f;
    int32_t m_count = 10;
    float m_time = 0.0f;
    // The frames drawn, and the time, count and offset they were walked for.
    std::vector<Math::Matrix4> m_frames;
    bool m_walked = false;
    float m_walkedTime = 0.0f, m_walkedOffset = 0.0f;
    int32_t m_walkedCount = 0;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
};

// Sets its snake's "Count" and "Offset" at every update.
class SnakeController : public Controller {
public:
    SnakeController();

    void apply(float t) override;
};

CORE_CREATOR(Snake);
CORE_CREATOR(SnakeController);

} // namespace SG
