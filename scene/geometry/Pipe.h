#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace Rend {
class BufferObject;
class Shader;
} // namespace Rend

namespace SG {

class TransformSampler;

// The point of the Gielis superformula at the angle phi (radians); (0, 0) where
// the formula's sum is 0.
Math::Vector2 superformula(float a, float b, float m, float n1, float n2, float n3, float phi);

// A closed tube grown along the "Position" of the node's own "Transform"
// controller from the begin time up to the current time, with a superformula
// cross-section and flat caps. Rebuilt in every update until the end time into
// two double-buffered GPU buffers (vertices and indices), in the parent's space,
// and drawn by the node itself.
class Pipe : public Node {
public:
    struct ProfilePoint {
        Math::Vector2 position;
        Math::Vector2 normal; // in the profile plane, outwards
    };

    // What one generation at time t needs: the ring counts of the path and the
    // room in the buffers. Nothing is generated unless `generates`.
    struct Layout {
        bool generates = false;
        int32_t sides = 0;    // the sides used (at least 3)
        int32_t spans = 0;    // n: ring spacing is (end - begin) / n
        int32_t rings = 0;    // R: rings now
        int32_t maxRings = 0; // the most rings the pipe reaches
        int64_t vertexCapacity = 0;
        int64_t indexCapacity = 0;
        int64_t vertexCount = 0;
        int64_t indexCount = 0;
    };

    // Vertex and index bytes one pipe may ask of the GPU together, for one
    // buffer of each pair: about a million points around the tube, whose
    // building and drawing cost a frame about what a full-screen grid effect
    // at its cap does.
    static constexpr int64_t kMaxBufferBytes = int64_t(64) << 20;
    // The bytes every pipe together writes in a frame: two whole pipes at the
    // cap.
    static constexpr int64_t kFrameBytes = 2 * kMaxBufferBytes;
    // Sides a profile is built with at most.
    static constexpr int32_t kMaxSides = 1 << 20;

    Pipe();
    ~Pipe() override;

    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }
    // Its material's name, or the name it was read with when the shader library
    // had no material of that name.
    const std::string& getMaterialName() const;

    void setTimeRange(float begin, float end) { m_begin = begin, m_end = end; }
    void getTimeRange(float& begin, float& end) const { begin = m_begin, end = m_end; }
    // The radius is raised to at least 1e-8.
    void setShape(float a, float b, float m, float n1, float n2, float n3, float radius);
    void getShape(float& a, float& b, float& m, float& n1, float& n2, float& n3, float& radius) const;
    void setSides(int32_t sides) { m_sides = sides < 3 ? 3 : sides; }
    int32_t getSides() const { return m_sides; }
    void setSamplesPerUnit(int32_t samples) { m_samplesPerUnit = samples < 1 ? 1 : samples; }
    int32_t getSamplesPerUnit() const { return m_samplesPerUnit; }
    // Each raised to at least 1e-8.
    void setTextureScale(float u, float v);
    void getTextureScale(float& u, float& v) const { u = m_textureScaleU, v = m_textureScaleV; }

    // The profile of the sides used, and the cap vertices emptied.
    void buildProfile();
    const std::vector<ProfilePoint>& getProfile() const { return m_profile; }

    Layout layoutAt(float t) const;
    // Writes the tube of layout (taken at t) along the path into the spans, which
    // hold at least its vertex and index counts; returns the bounds of the path.
    // False, with nothing written, when they do not.
    bool generate(const Layout& layout, float t, const TransformSampler& path,
                  std::span<Mesh::Vertex> vertices, std::span<uint32_t> indices, Vis::BoundingSphere& bounds);

    // What the last generated tube fills, paid at each draw; made at the
    // first call after a generation.
    const Rend::FillShape& getFillShape() const;
    int32_t getVertexCount() const { return m_vertexCount; }
    int32_t getIndexCount() const { return m_indexCount; }
    int32_t getVertexCapacity() const { return m_vertexCapacity; }
    int32_t getIndexCapacity() const { return m_indexCapacity; }
    // The buffers, null before the first generation.
    Rend::BufferObject* getVertexBuffer() const { return m_vertexBuffer.get(); }
    Rend::BufferObject* getIndexBuffer() const { return m_indexBuffer.get(); }

    // Builds the tube for t into the buffers (needs an OpenGL context); frozen
    // after the end time. Both buffers of each pair are charged to the content
    // total (past it the pipe builds and draws nothing, with one log line), and
    // the bytes written are paid from a frame budget that every pipe shares: a
    // pipe past it keeps its last tube, and the pipes take turns.
    void onPostUpdate(float t) override;
    // Whether the last build waits for its turn.
    bool isWaiting() const { return m_work.waiting(); }
    int64_t getChargedBytes() const { return m_charge.bytes(); }
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then begin, end, a, b, m, n1, n2, n3, radius, sides,
    // samples per unit and the material name, all as stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Makes the buffer hold capacity records of size bytes; false when it cannot.
    static bool reserve(std::unique_ptr<Rend::BufferObject>& buffer, int target, int32_t& capacity,
                        int64_t needed, int recordBytes);
    void writeBuffers(const Layout& layout, float t, const TransformSampler& path);
    // Drops both buffers and their charge.
    void dropBuffers();

    Core::Ref<Rend::Shader> m_material;
    std::string m_materialName;
    std::unique_ptr<Rend::BufferObject> m_vertexBuffer;
    std::unique_ptr<Rend::BufferObject> m_indexBuffer;
    int32_t m_indexCapacity = 0;
    int32_t m_indexCount = 0;
    int32_t m_vertexCapacity = 0;
    int32_t m_vertexCount = 0;
    std::vector<ProfilePoint> m_profile;
    std::vector<Mesh::Vertex> m_capVertices;
    // What getFillShape makes the last tube's figure from: each ring's centre
    // and frame, the profile it was made with and the caps' centres.
    struct RingFrame {
        Math::Vector3 centre, normal, binormal;
    };
    std::vector<RingFrame> m_fillRings;
    std::vector<Math::Vector2> m_fillProfile;
    Math::Vector3 m_fillCaps[2];
    mutable Rend::FillShape m_fill;
    mutable bool m_fillStale = false;
    float m_begin = 0.0f;
    float m_end = 0.0f;
    float m_textureScaleU = 1.0f;
    float m_textureScaleV = 4.0f;
    float m_a = 1.0f, m_b = 1.0f, m_m = 1.0f;
    float m_n1 = 1.0f, m_n2 = 1.0f, m_n3 = 1.0f;
    float m_radius = 1.0f;
    int32_t m_sides = 8;
    int32_t m_samplesPerUnit = 4;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
};

CORE_CREATOR(Pipe);

} // namespace SG
