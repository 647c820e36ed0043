#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"

namespace SG {

// Base of the vertex deformers: controllers that rewrite, in each update, the
// vertex positions of the mesh of the model they are attached to. The model puts
// the undeformed positions back before its controllers run and recomputes
// normals and bounds after them, so deformers attached to one model compose in
// attachment order and each frame starts from the undeformed shape. Their whole
// stored state is the controller record.
class Deformer : public Controller {
public:
    bool rewritesVertices() const override { return true; }

    // Single precision, as every deformer computes.
    static constexpr float kPi = 3.1415927f;

protected:
    // The mesh to rewrite: that of the drawable model this is attached to, when
    // the model puts its positions back each update (a dynamic mesh in client
    // memory). Null otherwise, and the deformer does nothing: deforming a mesh
    // that is never restored would deform last frame's result again, without end.
    // Null too while the model's frame budget holds its update back: the mesh
    // then stays as the last update left it.
    Mesh* deformedMesh() const;

    // Declare a variable with its default. Integers carry flag A.
    void addInteger(const std::string& key, const std::string& description, int32_t value);
    void addFloat(const std::string& key, const std::string& description, float value);
    void addVector3(const std::string& key, const std::string& description,
                    const Math::Vector3& value = Math::Vector3());

    // The variable's value at t. A stream may replace a declared variable by one
    // of another kind, which gives no value: then 0.
    int32_t evaluateInteger(std::string_view key, float t);
    float evaluateFloat(std::string_view key, float t);
    Math::Vector3 evaluateVector3(std::string_view key, float t);
};

} // namespace SG
