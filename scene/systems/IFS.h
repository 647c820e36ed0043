#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Random.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace Rend {
class BufferObject;
}

namespace SG {

// The attractor of an iterated function system, played as the chaos game from
// the origin into a GPU buffer and drawn as point sprites. The maps come from
// the node's controllers, each writing one map by index in every update; the
// generation runs before them, so it uses the maps of the previous update. The
// points depend only on the maps and the count, so they are generated again
// only when either changes. The buffer is charged to the content total (past
// it nothing is made); generating takes from the frame's budget of IFS points,
// and a system whose turn has not come keeps showing the points it had.
class IFSSystem : public Node {
public:
    // Points per generation and maps a controller may name. At the point cap a
    // generation with its upload and draw costs about what the full-screen
    // grid effects cost at theirs.
    static constexpr int32_t kMaxCount = 1 << 18;
    static constexpr int32_t kMaxMaps = 256;
    // Points all systems may generate in one frame (two systems at the cap),
    // and hold at once (drawing them is much of their cost; four at the cap).
    static constexpr int64_t kFramePoints = int64_t(2) * kMaxCount;
    static constexpr int64_t kTotalPoints = int64_t(4) * kMaxCount;

    // new x = a x + b y + c, new y = d x + e y + f; chosen when its threshold
    // p is the first above the draw.
    struct Map {
        float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, p = 0;
    };

    IFSSystem();
    ~IFSSystem() override;

    // At least 1 and at most kMaxCount; the buffer is made anew at the next
    // generation and nothing is drawn until then. What was stored is written
    // back as it was read.
    void setCount(int32_t n);
    int32_t getCount() const { return m_count; }
    // Appends zero maps up to index; an index below 0 or from kMaxMaps on is
    // ignored.
    void setMap(int32_t index, float x0, float x1, float y0, float y1, float x2, float y2, float p);
    const std::vector<Map>& getMaps() const { return m_maps; }
    // A blending material sorts the node with order 4, any other with 0.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }

    // The chaos game into out, room for the count: (x, y, 0, 1) per point,
    // points that are not finite left out. Returns the points written and sets
    // the local bounds.
    int32_t generate(Math::Vector4* out);
    // Points in the buffer from the last successful generation.
    int32_t getDrawCount() const { return m_drawCount; }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, the count and the material name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Math::Random m_random;
    std::vector<Map> m_maps;
    int32_t m_count = 0;
    int32_t m_storedCount = 0;
    NamedLink<Rend::Shader> m_material;
    std::unique_ptr<Rend::BufferObject> m_buffer;
    int32_t m_drawCount = 0;
    // The maps the buffer's points were generated from.
    std::vector<Map> m_drawnMaps;
    Core::ContentCharge m_charge, m_pointCharge;
    Core::TurnedWork m_work;
};

// Writes map "Index" of its IFSSystem in each update: "X" holds a, b and c,
// "Y" d, e and f, "Prob" the threshold.
class IFSSystemController : public Controller {
public:
    IFSSystemController();

    void apply(float t) override;
};

CORE_CREATOR(IFSSystem);
CORE_CREATOR(IFSSystemController);

} // namespace SG
