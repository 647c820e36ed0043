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
#include "render/FillShape.h"
#include "render/SiteFill.h"
#include "scene/Node.h"

namespace Rend {
class Shader;
}

namespace SG {

// A flat trail behind the node's own animated position: a strip of half width
// `width` along the "Position" of its "Transform" controller from t - length to
// t, turned towards the camera that drew it last. Rebuilt in plain arrays in
// every update, in the parent's space, and drawn by the renderer.
class Ribbon : public Node {
public:
    // Samples one update may build; a larger (density + 1) x length is cut to it.
    static constexpr int32_t kMaxSamples = 1 << 16;
    // Bytes a sample's two vertices, normals, texture coordinates and six
    // indices take: what the strip is charged to the content total.
    static constexpr int64_t kSampleBytes = 2 * (12 + 12 + 8) + 6 * 4;
    // The samples every ribbon together builds in a frame: two at the cap.
    static constexpr int64_t kFrameSamples = 2 * int64_t(kMaxSamples);

    Ribbon();
    ~Ribbon() override;

    // Sort order 4 for a material that blends, else 0 (also for none); the
    // transparent flag stays as it is.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }
    // Its material's name, or the name it was read with when the shader library
    // had no material of that name.
    const std::string& getMaterialName() const;

    void setDensity(int32_t density) { m_density = density < 1 ? 1 : density; }
    int32_t getDensity() const { return m_density; }
    void setLength(float length) { m_length = length; }
    float getLength() const { return m_length; }
    void setWidth(float width) { m_width = width < 0.0f ? 0.0f : width; }
    float getWidth() const { return m_width; }
    const Math::Vector3& getEyePosition() const { return m_eye; }

    const std::vector<Math::Vector3>& getVertices() const { return m_vertices; }
    const std::vector<Math::Vector3>& getNormals() const { return m_normals; }
    const std::vector<Math::Vector2>& getTexCoords() const { return m_texCoords; }
    const std::vector<uint32_t>& getIndices() const { return m_indices; }
    // What the strip fills, made with it and paid at each draw.
    const Rend::FillShape& getFillShape() const { return m_fill; }
    // Its triangles measured on screen now and then (the strip reaches far
    // across its bounds), kept by the renderer from copy to copy.
    Rend::MeasuredFill& getMeasuredFill() { return m_measured; }

    // The samples of this update: (density + 1) x length of them, cut to
    // kMaxSamples; none below 2.
    int32_t sampleCount() const;

    // Rebuilds the strip; it stays empty without two samples or without a
    // "Transform" controller whose "Position" is a three-component vector.
    // The samples are paid from a frame budget that every ribbon shares, and
    // the strip's bytes are charged to the content total (past it the strip
    // stays empty, with one log line). A ribbon past the frame budget keeps
    // its last strip, and the ribbons take turns.
    void onPostUpdate(float t) override;
    // Whether the last rebuild waits for its turn.
    bool isWaiting() const { return m_work.waiting(); }
    int64_t getChargedBytes() const { return m_charge.bytes(); }
    // Records the world position of the renderer's camera, then hands the
    // ribbon to the renderer. A strip built before the ribbon was ever drawn
    // did not know the eye: at its first draw it is built again facing it, so
    // that the first frame shows (and pays for) the strip every later one does.
    void onDraw(Rend::Renderer* renderer) override;
    // Each vertex normal is the normalised sum of the unnormalised normals of
    // the triangles that use it.
    void computeNormals();

    // The node record, then the material name, density, length, width.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void clear();

    Core::Ref<Rend::Shader> m_material;
    std::string m_materialName;
    std::vector<Math::Vector3> m_vertices;
    std::vector<Math::Vector3> m_normals;
    std::vector<Math::Vector2> m_texCoords;
    std::vector<uint32_t> m_indices;
    Rend::FillShape m_fill;
    Rend::MeasuredFill m_measured;
    int32_t m_density = 1;
    float m_length = 1.0f;
    float m_width = 1.0f;
    Math::Vector3 m_eye;
    // The time of the last strip built, and whether it was built before any
    // draw told the eye.
    float m_builtAt = 0.0f;
    bool m_drawn = false;
    bool m_blind = false;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
};

CORE_CREATOR(Ribbon);

} // namespace SG
