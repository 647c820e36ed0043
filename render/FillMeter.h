#pragma once

#include <cstdint>

#include "math/Matrix4.h"

namespace SG {
class Mesh;
}

namespace Rend {

// What copies of one mesh fill again, in drawn-work units (core/DrawWork.h):
// the mesh's overlap times the pixels its bounds cover in the current
// viewport, for a copy drawn with a model matrix after the current modelview
// and projection. Idle (0 for every copy, nothing read from OpenGL) for a mesh
// of overlap up to kFillOverlap. Needs the context current.
class FillMeter {
public:
    explicit FillMeter(const SG::Mesh& mesh);
    bool active() const { return m_overlap > 0.0; }
    // A copy drawn with model (row by row, as Math::Matrix4): 0 when its bounds
    // lie behind the camera or off the viewport, the whole viewport when they
    // reach behind the eye.
    int64_t units(const Math::Matrix4& model) const;
    // The mean over an even spread of at most kSamples of count copies.
    template <class ModelOf> int64_t meanUnits(int64_t count, ModelOf modelOf) const {
        if (!active() || count <= 0)
            return 0;
        const int64_t samples = count < kSamples ? count : kSamples;
        int64_t sum = 0;
        for (int64_t j = 0; j < samples; ++j)
            sum += units(modelOf(j * count / samples));
        return sum / samples;
    }

    static constexpr int64_t kSamples = 64;

private:
    double m_overlap = 0.0;
    // Projection times modelview, row by row.
    double m_clip[16] = {};
    double m_width = 0.0, m_height = 0.0;
    Math::Vector3 m_low, m_high;
};

} // namespace Rend
