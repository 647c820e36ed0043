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
#include "core/TurnedWork.h"
#include "render/FillShape.h"
#include "render/SiteFill.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace Rend {
class BufferObject;
class Shader;
} // namespace Rend

namespace SG {

class TransformSampler;

// A flat strip of paper of half width `width` along the "Position" of the
// node's own "Transform" controller, `resolution` samples per beat, growing
// from the begin time to the end time and then kept. The edge direction is
// carried from sample to sample, so the strip does not twist. Built in client
// memory after the controllers run, copied into a GPU buffer whenever a
// context is current, and drawn by the node as one quad strip. Both copies of
// the whole strip are charged to the content total (past it the strip builds
// nothing); building takes from the frame's budget of strip samples, and a
// strip whose turn has not come keeps showing what it last built.
class PaperSpline : public Node {
public:
    // What a build at time t needs.
    struct Layout {
        int32_t spans = 0;    // n: the sample spacing is (end - begin) / n
        int32_t steps = 0;    // samples now
        int64_t capacity = 0; // vertices the buffer needs for the whole strip
        // Two samples at least, and the buffer within kMaxVertices.
        bool builds() const { return steps >= 2 && spans >= 1 && capacity <= kMaxVertices; }
    };

    // Vertices one strip may ask for (32 MiB of buffer).
    static constexpr int64_t kMaxVertices = int64_t(1) << 20;
    // Samples all strips may build in one frame: two strips at the cap.
    static constexpr int64_t kFrameSamples = kMaxVertices;

    PaperSpline();
    ~PaperSpline() override;

    // Sort order 3 and transparent for a material that blends, else 0 and
    // opaque (also for none).
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }
    // Its material's name, or the name it was read with when the shader library
    // had no material of that name.
    const std::string& getMaterialName() const;

    void setResolution(int32_t resolution) { m_resolution = resolution < 1 ? 1 : resolution; }
    int32_t getResolution() const { return m_resolution; }
    void setWidth(float width) { m_width = width < 0.0f ? 0.0f : width; }
    float getWidth() const { return m_width; }
    // Stored and written; the strip does not use it.
    void setSpare(float spare) { m_spare = spare < 0.0f ? 0.0f : spare; }
    float getSpare() const { return m_spare; }
    void setTimes(float begin, float end) { m_begin = begin, m_end = end; }
    void getTimes(float& begin, float& end) const { begin = m_begin, end = m_end; }

    Layout layoutAt(float t) const;
    // The strip of the last build: two vertices per sample, the edge at
    // -width first.
    const std::vector<Mesh::Vertex>& getVertices() const { return m_vertices; }
    // The vertices in the GPU buffer, and its room; 0 before the first copy.
    int32_t getBufferVertexCount() const { return m_bufferCount; }
    int32_t getCapacity() const { return m_capacity; }
    Rend::BufferObject* getBuffer() const { return m_buffer.get(); }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // Rebuilds the strip for t (nothing before two samples, nothing new after
    // the end time once a strip exists) and sets the node's position and
    // rotation to zero, so that the strip sits in the parent's space.
    void onPostUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then the material name, resolution, spare, width,
    // begin and end, all as stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void build(const Layout& layout, float t, const TransformSampler& path);
    // Copies the strip into the buffer (needs a current context); a buffer
    // that cannot take it holds nothing to draw.
    void upload();

    Core::Ref<Rend::Shader> m_material;
    std::string m_materialName;
    std::unique_ptr<Rend::BufferObject> m_buffer;
    std::vector<Mesh::Vertex> m_vertices;
    int64_t m_neededCapacity = 0;
    int32_t m_capacity = 0;
    int32_t m_bufferCount = 0;
    // What the buffer's strip fills, made when it is filled and paid at each draw.
    Rend::FillShape m_fill;
    // Its triangles measured on screen now and then: the strip reaches far
    // across its bounds.
    Rend::MeasuredFill m_measured;
    bool m_dirty = false;
    int32_t m_resolution = 4;
    float m_spare = 1.0f;
    float m_width = 1.0f;
    float m_begin = 0.0f;
    float m_end = 0.0f;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
};

CORE_CREATOR(PaperSpline);

} // namespace SG
