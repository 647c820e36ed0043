#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace Rend {
class BufferObject;
class Shader;
} // namespace Rend

namespace SG {

// A flat textured road at height 0 in the node's x-z plane, drawn by a pen on a
// grid of `step` from a command text: "u", "d", "r", "l" move one step along
// +z, -z, +x, -x; "C" and two move letters moves diagonally; "c" and two move
// letters (old and new heading) turns a quarter circle of radius `step`; "m"
// repeats the last move by stretching it. The ribbon, `halfWidth` to each side
// and mitred at turns, is built in memory when the record is read or a setting
// changes, and goes to a GPU buffer at the first draw after that. Both are
// charged to the content total (core/Budget.h) when the road is built: a road
// whose vertices and buffer do not fit what is left of it builds nothing and
// draws nothing. A build only follows a setter or a read, never a frame.
class Road : public Node {
public:
    // Characters of the command text that are interpreted: at most 2 + 16 x
    // this many vertices (32 MiB); the text itself is kept whole.
    static constexpr size_t kMaxCommands = size_t(1) << 16;

    Road();
    ~Road() override;

    // Sort order 3 and transparent for a material that blends, else 0 and
    // opaque (also for none).
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }
    // Its material's name, or the name it was read with when the shader library
    // had no material of that name.
    const std::string& getMaterialName() const;

    // Each setter rebuilds; step and half width are raised to at least 0.01.
    void setCommands(const std::string& commands);
    const std::string& getCommands() const { return m_commands; }
    void setStep(float step);
    float getStep() const { return m_step; }
    void setHalfWidth(float halfWidth);
    float getHalfWidth() const { return m_halfWidth; }

    // Rebuilds the vertices (left, right of each edge pair along the road) and
    // the local bounds from the command text; past the content total, none.
    void build();
    // Position (x, 0, y) of each path point, normal (0, 1, 0), texture
    // coordinate (0 left or 1 right, distance along the road).
    const std::vector<Mesh::Vertex>& getVertices() const { return m_vertices; }
    // Vertices the text reserves: 2, plus 2 per "C", "d", "l", "r", "u" and 16
    // per "c" among the interpreted characters; never fewer than are built.
    int32_t getReservedVertices() const { return m_reserved; }

    // The buffer, null before the first draw with vertices; the vertices it
    // holds for drawing (0 when the last upload could not map it).
    Rend::BufferObject* getBuffer() const { return m_buffer.get(); }
    int32_t getBufferCapacity() const { return m_capacity; }
    int32_t getDrawnVertexCount() const { return m_drawnCount; }
    // Bytes of the content total held: the vertices the text reserves, in
    // memory and in the buffer (which keeps a larger room it has).
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // Uploads a new build first; draws with a material and at least 4 vertices.
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then step, half width, commands and the material name.
    // Reading keeps the floats as stored and builds.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    class Builder;

    // Fills the buffer from the vertices, growing it when they need more room.
    void upload();

    Core::Ref<Rend::Shader> m_material;
    std::string m_materialName;
    std::unique_ptr<Rend::BufferObject> m_buffer;
    int32_t m_capacity = 0;
    int32_t m_drawnCount = 0;
    // What the buffer's strip fills, made when it is filled and paid at each draw.
    Rend::FillShape m_fill;
    bool m_uploaded = false;
    std::string m_commands;
    float m_step = 1.0f;
    float m_halfWidth = 0.5f;
    std::vector<Mesh::Vertex> m_vertices;
    int32_t m_reserved = 0;
    Core::ContentCharge m_charge;
};

CORE_CREATOR(Road);

} // namespace SG
