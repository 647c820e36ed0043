/*
 * Finds the mesh a deformer may rewrite in this update and gives typed access to its named
 * variables. An add helper stores a default under a key, and the evaluate helper of the same kind
 * later reads it by that key.
 */
#include "scene/deformers/Deformer.h"

#include "core/Value.h"
#include "core/Variable.h"
#include "scene/Model.h"

namespace SG {

Mesh* Deformer::deformedMesh() const {
    // The cast gives null both without a node and for a node that is no model.
    const auto* model = dynamic_cast<const Model*>(getNode());
    if (!model || !model->isDrawable() || !model->deformsMesh() || !model->meshWorkGranted())
        return nullptr;
    return model->getMesh().get();
}

void Deformer::addInteger(const std::string& key, const std::string& description, int32_t value) {
    Core::Ref<Core::IntegerVariable> variable(new Core::IntegerVariable);
    variable->setFlagA(1);
    variable->setValue(value);
    add(key, variable, description);
}

void Deformer::addFloat(const std::string& key, const std::string& description, float value) {
    Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
    variable->setValue(value);
    add(key, variable, description);
}

void Deformer::addVector3(const std::string& key, const std::string& description,
                          const Math::Vector3& value) {
    Core::Ref<Core::Vector3Variable> variable(new Core::Vector3Variable);
    variable->setValue(value);
    add(key, variable, description);
}

int32_t Deformer::evaluateInteger(std::string_view key, float t) {
    // Evaluated into a local of the wanted kind, so when the call writes nothing, the value it was
    // constructed with is returned.
    Core::IntegerValue value;
    evaluate(key, t, &value);
    return value.get();
}

float Deformer::evaluateFloat(std::string_view key, float t) {
    Core::FloatValue value;
    evaluate(key, t, &value);
    return value.get();
}

Math::Vector3 Deformer::evaluateVector3(std::string_view key, float t) {
    Core::Vector3Value value;
    evaluate(key, t, &value);
    return value.get();
}

} // namespace SG
