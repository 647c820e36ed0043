// Helpers of the procedural-geometry tests: stored records with fields put in
// by hand, a node that records how it was drawn and updated, and library materials.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "math/Matrix4.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/Node.h"

namespace GeometrySupport {

// The record with its last text (a zero-terminated name at the very end)
// replaced by name.
inline std::string withLastName(const std::string& bytes, const std::string& name) {
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\0') << "the record does not end in an empty name";
    return bytes.substr(0, bytes.size() - 1) + name + std::string(1, '\0');
}

// The record with the little-endian 32-bit fields at its end replaced.
inline std::string withLastInts(std::string bytes, const std::vector<int32_t>& values) {
    const size_t start = bytes.size() - 4 * values.size();
    for (size_t i = 0; i < values.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[start + 4 * i + b] =
                static_cast<char>((static_cast<uint32_t>(values[i]) >> (8 * b)) & 0xFF);
    return bytes;
}

// Counts its draws and pre-updates, keeps the time of the last update and,
// when drawn with a renderer, the matrix last pushed.
struct ProbeNode : SG::Node {
    static inline int alive = 0;
    int draws = 0, updates = 0;
    float lastTime = 0;
    std::vector<Math::Matrix4> drawnUnder;
    explicit ProbeNode(const std::string& name = "probe") {
        ++alive;
        setName(name);
        setDrawable(true);
    }
    ~ProbeNode() override { --alive; }
    void onPreUpdate(float t) override {
        ++updates;
        lastTime = t;
    }
    void onDraw(Rend::Renderer* renderer) override {
        ++draws;
        if (renderer)
            drawnUnder.push_back(renderer->getCurrentModelMatrix());
    }
};

inline Math::Vector3 translationOf(const Math::Matrix4& m) {
    return {m.get(0, 3), m.get(1, 3), m.get(2, 3)};
}

// A material in the material library; with blend, its first blend state is
// enabled, which sorts a node drawn with it as transparent.
inline Core::Ref<Rend::Shader> libraryMaterial(const std::string& name, bool blend) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::BlendState> state(new Rend::BlendState);
    state->setEnabled(blend);
    material->addState(state);
    Rend::ShaderLibrary::instance().add(material);
    return material;
}

} // namespace GeometrySupport
