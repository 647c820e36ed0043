// A model over a dynamic mesh with deformers attached by registered name, and
// parameters set by key whatever the variable's kind.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Variable.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"

namespace DeformerSupport {

// One parameter: a vector, or a number in x (integers take it as it is).
struct Param {
    const char* key;
    Math::Vector3 value;
    Param(const char* k, float v) : key(k), value(v, 0, 0) {}
    Param(const char* k, const Math::Vector3& v) : key(k), value(v) {}
};

// A quarter turn in single precision.
constexpr float kQuarter = 1.5707964f;

// The parameters with more added (a later key replaces an earlier one).
inline std::vector<Param> with(std::vector<Param> params, std::initializer_list<Param> more) {
    params.insert(params.end(), more);
    return params;
}

inline void set(SG::Controller& controller, const Param& p) {
    const Core::Ref<Core::Variable> variable = controller.get(p.key);
    ASSERT_TRUE(variable) << p.key;
    if (auto* f = dynamic_cast<Core::FloatVariable*>(variable.get()))
        f->setValue(p.value.x);
    else if (auto* i = dynamic_cast<Core::IntegerVariable*>(variable.get()))
        i->setValue(int32_t(p.value.x));
    else if (auto* v = dynamic_cast<Core::Vector3Variable*>(variable.get()))
        v->setValue(p.value);
    else
        FAIL() << p.key << " is of an unexpected kind";
}

inline Core::Ref<SG::Controller> make(const std::string& name, const std::vector<Param>& params) {
    Core::Ref<SG::Controller> controller =
        Core::refCast<SG::Controller>(Core::Factory::instance().create(name));
    EXPECT_TRUE(controller) << name;
    if (controller)
        for (const Param& p : params)
            set(*controller, p);
    return controller;
}

// A mesh of the points, with one triangle over the first three when there are
// that many, so that the model has normals to recompute.
inline Core::Ref<SG::Mesh> pointMesh(const std::vector<Math::Vector3>& points,
                                     uint16_t flags = SG::Mesh::kDynamic | SG::Mesh::kNormals) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("points");
    for (const Math::Vector3& p : points)
        mesh->addVertex(MeshFixtures::vertex(p.x, p.y, p.z));
    if (points.size() >= 3)
        mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->computeBounds();
    mesh->setFlags(flags);
    return mesh;
}

inline Core::Ref<SG::Model> modelOf(const Core::Ref<SG::Mesh>& mesh,
                                    const std::vector<Core::Ref<SG::Controller>>& controllers) {
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    for (const auto& controller : controllers)
        model->addController(controller);
    return model;
}

// A transform whose heading is t radians and whose position is (t, 0, 0).
inline Core::Ref<SG::TransformController> turningTransform() {
    Core::Ref<SG::TransformController> transform(new SG::TransformController);
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Rotation")
        ->setEnvelope(SceneSupport::ramp(0, Math::Vector3(), 10, Math::Vector3(10, 0, 0)));
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Position")
        ->setEnvelope(SceneSupport::ramp(0, Math::Vector3(), 10, Math::Vector3(10, 0, 0)));
    return transform;
}

inline std::vector<Math::Vector3> positions(const SG::Mesh& mesh) {
    std::vector<Math::Vector3> result;
    for (const SG::Mesh::Vertex& v : mesh.getVertices())
        result.push_back(v.position);
    return result;
}

// Each point through one update of a model with the single deformer.
inline std::vector<Math::Vector3> deform(const std::string& name, const std::vector<Param>& params,
                                         const std::vector<Math::Vector3>& points, float t = 0.0f) {
    const auto mesh = pointMesh(points);
    const auto model = modelOf(mesh, {make(name, params)});
    model->update(t);
    return positions(*mesh);
}

inline void expectNear(const Math::Vector3& actual, const Math::Vector3& expected, float tolerance,
                       const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// One point through one deformer. A point expected where it was must stay there
// exactly; one that moves, within the tolerance.
struct Case {
    const char* what;
    const char* name;
    std::vector<Param> params;
    Math::Vector3 in, out;
};

inline void expectCases(const std::vector<Case>& cases, float tolerance = 1e-5f) {
    for (const Case& c : cases) {
        const Math::Vector3 p = deform(c.name, c.params, {c.in}).at(0);
        if (c.in == c.out)
            EXPECT_EQ(p, c.out) << c.what;
        else
            expectNear(p, c.out, tolerance, c.what);
    }
}

} // namespace DeformerSupport
