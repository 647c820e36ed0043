/*
 * Draws a model's mesh one shader group at a time, handing three bevel factors to the shader
 * program each material makes current. The controller evaluates the same factors over time and
 * stores them in the model, where the next draw picks them up.
 */
#include "scene/geometry/BevelModel.h"

#include "core/Value.h"
#include "core/Variable.h"
#include "render/GLSLProgram.h"
#include "render/IndexBatch.h"
#include "render/Renderer.h"

namespace SG {

void BevelModel::onDraw(Rend::Renderer* renderer) {
    const Core::Ref<Mesh>& mesh = getMesh();
    if (!renderer || !mesh)
        return;
    const uint32_t vertices = mesh->getVertexCount();
    // Paid as the renderer pays a model's mesh.
    const double share = renderer->payMesh(*mesh);
    // Returning here, before the arrays are bound, leaves nothing to unbind. The negated test
    // stops on a NaN share too.
    if (!(share > 0.0))
        return;
    mesh->bindVertexArrays();
    bool first = true;
    for (const Rend::IndexBatch& batch : mesh->getShaderGroups()) {
        const Core::Ref<Rend::Shader>& material = batch.getShader();
        // OpenGL would read past the vertex arrays for an index beyond them.
        if (!material || (batch.getCount() > 0 && batch.getMaxIndex() >= vertices))
            continue;
        // The material has to be applied first, because the factors go to whichever program is
        // current afterwards. Without a GLSL program the group is still drawn, just without
        // factors.
        material->apply(*renderer);
        if (auto program = Core::refCast<Rend::GLSLProgram>(renderer->getCurrentProgram())) {
            program->setUniform1f("inset_factor", m_inset);
            program->setUniform1f("elevate_factor", m_elevate);
            program->setUniform1f("spike_factor", m_spike);
        }
        const uint32_t count = Rend::Renderer::shareOf(batch.getCount(), share, first);
        // Stays true until a group has drawn at least one index; skipped groups do not change it.
        first = first && count == 0;
        batch.draw(*renderer, count);
        material->restore(*renderer);
        renderer->countTriangles(static_cast<int>(count / 3));
    }
    mesh->unbindVertexArrays();
}

namespace {

// Each row holds a variable's key and its description. apply picks rows by number, so their order
// must stay inset, elevate, spike.
const char* const kFactors[3][2] = {{"Inset", "inset"}, {"Elevate", "elevate"}, {"Spike", "spike"}};

} // namespace

BevelModelController::BevelModelController() {
    setName("BevelModelCtrl");
    for (const auto& factor : kFactors) {
        Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
        add(factor[0], variable, factor[1]);
        variable->setValue(0.0f);
    }
}

void BevelModelController::apply(float t) {
    BevelModel* model = dynamic_cast<BevelModel*>(getNode());
    if (!model)
        return;
    // The variable's value at t, or the factor kept when it cannot give one.
    auto factor = [&](int i, float kept) {
        // Starting from the model's own value means a failed evaluation writes back what was
        // there.
        Core::FloatValue value;
        value.set(kept);
        evaluate(kFactors[i][0], t, &value);
        return value.get();
    };
    model->setInset(factor(0, model->getInset()));
    model->setElevate(factor(1, model->getElevate()));
    model->setSpike(factor(2, model->getSpike()));
}

} // namespace SG
