// Copies of a mesh that a morph rewrites pay for what the mesh fills as it now
// lies, from the first frame after the rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "core/Variable.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/deformers/Morph.h"
#include "scene/geometry/Array.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/PlainGL.h"

namespace {

class MorphedCopiesGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        PlainGL::TearDown();
    }
};

std::vector<SG::Mesh::Vertex> quad(float halfWidth) {
    return {MeshFixtures::vertex(-halfWidth, -1, 0), MeshFixtures::vertex(halfWidth, -1, 0),
            MeshFixtures::vertex(halfWidth, 1, 0), MeshFixtures::vertex(-halfWidth, 1, 0)};
}

TEST_F(MorphedCopiesGL, CopiesPayTheWindowTheNeedleBecame) {
    // A quad whose first triangle is sent again and again: a needle a
    // thousandth of the screen wide, morphed into the whole screen.
    constexpr int kRepeats = 4096;
    const std::vector<SG::Mesh::Vertex> needle = quad(0.001f), window = quad(1);
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    for (const SG::Mesh::Vertex& v : needle)
        mesh->addVertex(v);
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->addTriangle(MeshFixtures::triangle(0, 2, 3));
    for (int i = 0; i < kRepeats; ++i)
        mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->computeNormals();
    mesh->computeBounds();
    mesh->buildShaderGroups();
    mesh->setFlags(SG::Mesh::kDynamic | SG::Mesh::kNormals);
    Core::Ref<SG::MorphController> morph(new SG::MorphController);
    morph->appendTarget("needle", needle);
    morph->appendTarget("window", window);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    model->addController(Core::Ref<SG::Controller>(morph.get()));

    const int64_t indices = 3 * (kRepeats + 2);
    const double overlap = 1.0 + kRepeats / 2.0;
    const int64_t fill = int64_t(overlap * kWidth * kHeight / kPixelsPerUnit);
    const int64_t fit = Core::kFrameDrawUnits / Core::meshCopyUnits(indices, fill);
    // Copies at one spot: all of them fit while they are needles.
    const int64_t asked = 2 * fit;
    ASSERT_GE(fit, 4);
    ASSERT_LE(asked * Core::meshCopyUnits(indices, fill / 16), Core::kFrameDrawUnits);
    Core::Ref<SG::Array> array(new SG::Array);
    array->setMesh(mesh);
    array->setCountX(int32_t(asked));
    array->setSpacing(0, 1, 1);

    // Thinned: at most what fits, and most of it rather than nothing. The plan
    // follows what the last frame asked, so the first needle frame after the
    // window may still be thinned.
    enum Drawn { kAll, kThinned, kEither };
    const struct {
        const char* what;
        float amount;
        Drawn drawn;
    } frames[] = {{"the needle", 0, kAll},
                  {"the window", 1, kThinned},
                  {"the window kept", 1, kThinned},
                  {"the needle again", 0, kEither},
                  {"the needle, a frame on", 0, kAll}};
    Core::FrameBudget::resetAll();
    float t = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        Core::beginFrame();
        Core::refCast<Core::FloatVariable>(morph->get("Amount"))->setValue(f.amount);
        model->update(t);
        t += 1.0f / 30;
        app.resetStatistics();
        array->onDraw(&app);
        const int64_t copies = app.getIndexCount() / indices;
        if (f.drawn == kAll) {
            EXPECT_EQ(copies, asked);
        } else {
            EXPECT_GE(copies, fit * 3 / 4);
        }
        if (f.drawn == kThinned) {
            EXPECT_LE(copies, fit);
        }
    }
}

} // namespace
