/*
 * Gives scene lights their bounds, stream format and animation. A light is a node whose local
 * bounding sphere stands for its reach, so the constructors and range setters refresh that sphere
 * whenever the reach changes. Reading and writing go from the base class outwards: node data,
 * three colours, then the fields of the concrete light. The controllers at the end run on a time
 * value: they evaluate named variables and push the results into the light they are attached to
 * through its setters.
 */
#include "scene/Light.h"

#include <algorithm>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"

namespace SG {

namespace {

// Bounds of the lights whose reach is not their own: large enough for any scene.
constexpr float kUnboundedRadius = 10240.0f;

// Four floats in index order, with no count or tag before them, so this must stay in step with
// writeColor.
void readColor(std::istream& in, Math::Vector4& c) {
    for (int i = 0; i < 4; ++i)
        Core::readFloat(in, c[i]);
}

void writeColor(std::ostream& out, const Math::Vector4& c) {
    for (int i = 0; i < 4; ++i)
        Core::writeFloat(out, c[i]);
}

// The sphere is centred on the node's local origin and replaces the previous bounds.
void setRadius(Node& node, float radius) {
    node.setLocalBounds(Vis::BoundingSphere(Math::Vector3(), radius));
}

} // namespace

void Attenuation::read(std::istream& in) {
    Core::readFloat(in, constant);
    Core::readFloat(in, linear);
    Core::readFloat(in, quadratic);
}

void Attenuation::write(std::ostream& out) const {
    Core::writeFloat(out, constant);
    Core::writeFloat(out, linear);
    Core::writeFloat(out, quadratic);
}

Light::Light() {
    setDrawable(true);
}

// The base part comes first and the colours follow in the order write emits them; changing one
// side alone would shift every later field in the stream.
void Light::read(std::istream& in) {
    Node::read(in);
    readColor(in, m_ambient);
    readColor(in, m_diffuse);
    readColor(in, m_specular);
}

void Light::write(std::ostream& out) const {
    Node::write(out);
    writeColor(out, m_ambient);
    writeColor(out, m_diffuse);
    writeColor(out, m_specular);
}

DirectionalLight::DirectionalLight() {
    setRadius(*this, kUnboundedRadius);
}

SpotLight::SpotLight() {
    setAttenuation(1, 0, 0);
    setRadius(*this, kUnboundedRadius);
}

// A linear term of zero or less falls back to 1024, so the constructor's (1, 0, 0) gives 1024 * 10
// = 10240, the same as kUnboundedRadius.
void SpotLight::setAttenuation(float constant, float linear, float quadratic) {
    m_attenuation.set(constant, linear, quadratic);
    setRadius(*this, (linear > 0 ? linear : 1024.0f) * 10.0f);
}

void SpotLight::read(std::istream& in) {
    Light::read(in);
    Core::readFloat(in, m_cutoff);
    Core::readFloat(in, m_exponent);
    m_attenuation.read(in);
}

void SpotLight::write(std::ostream& out) const {
    Light::write(out);
    Core::writeFloat(out, m_cutoff);
    Core::writeFloat(out, m_exponent);
    m_attenuation.write(out);
}

PointLight::PointLight() {
    setDrawable(true);
    setTransparent();
    setRadius(*this, kUnboundedRadius);
}

PointLight::~PointLight() = default;

Core::Ref<Rend::Shader> PointLight::getMaterial() const {
    return m_material;
}

// The name is kept beside the reference for saving; passing null clears both.
void PointLight::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
}

void PointLight::onDraw(Rend::Renderer* renderer) {
    if (renderer)
        renderer->draw(*this);
}

void PointLight::read(std::istream& in) {
    Light::read(in);
    m_attenuation.read(in);
    m_materialName = readText(in);
    // The name stays stored even if the lookup yields no shader, so write can still save it and
    // the reference survives a load and save. An empty name means no material and skips the
    // library.
    m_material = m_materialName.empty() ? Core::Ref<Rend::Shader>()
                                        : Rend::ShaderLibrary::instance().find(m_materialName);
}

void PointLight::write(std::ostream& out) const {
    Light::write(out);
    m_attenuation.write(out);
    Core::writeString(out, m_material ? m_material->getName() : m_materialName);
}

ProjectiveLight::ProjectiveLight() {
    setRadius(*this, m_range);
}

// A negative range becomes 0, which shrinks the bounds to a point.
void ProjectiveLight::setRange(float range) {
    m_range = std::max(range, 0.0f);
    setRadius(*this, m_range);
}

// Held to 1 to 180 degrees: 0 becomes 1 and 200 becomes 180.
void ProjectiveLight::setFieldOfView(float degrees) {
    m_fieldOfView = std::clamp(degrees, 1.0f, 180.0f);
}

void ProjectiveLight::read(std::istream& in) {
    Light::read(in);
    Core::readFloat(in, m_range);
    Core::readFloat(in, m_fieldOfView);
    // The range was read straight into the field, past setRange, so the bounds have to be rebuilt
    // here.
    setRadius(*this, m_range);
}

void ProjectiveLight::write(std::ostream& out) const {
    Light::write(out);
    Core::writeFloat(out, m_range);
    Core::writeFloat(out, m_fieldOfView);
}

CubeLight::CubeLight() {
    setRadius(*this, m_range);
}

void CubeLight::setRange(float range) {
    m_range = std::max(range, 0.0f);
    setRadius(*this, m_range);
}

void CubeLight::read(std::istream& in) {
    Light::read(in);
    Core::readFloat(in, m_range);
    setRadius(*this, m_range);
}

void CubeLight::write(std::ostream& out) const {
    Light::write(out);
    Core::writeFloat(out, m_range);
}

namespace {

// These keys must match the names applyColors evaluates.
void declareColors(Core::VariableMap& map) {
    for (const char* key : {"Ambient", "Diffuse", "Specular"})
        map.add(key, Core::Ref<Core::Variable>(new Core::Vector4Variable), "color");
}

// Each colour starts from the light's own, so that a variable that cannot give
// one (missing, or stored as another kind) leaves it as it is.
void applyColors(Core::VariableMap& map, Light& light, float t) {
    Core::Vector4Value value;
    value.set(light.getAmbient());
    map.evaluate("Ambient", t, &value);
    light.setAmbient(value.get());
    // The same value object serves all three colours, so it is reseeded before each evaluation;
    // otherwise a missing "Diffuse" would pick up the ambient colour.
    value.set(light.getDiffuse());
    map.evaluate("Diffuse", t, &value);
    light.setDiffuse(value.get());
    value.set(light.getSpecular());
    map.evaluate("Specular", t, &value);
    light.setSpecular(value.get());
}

} // namespace

LightController::LightController() {
    setName("Light");
    declareColors(*this);
}

// The cast gives null for a missing node or one that is not a light, and then nothing happens.
void LightController::apply(float t) {
    if (Light* light = dynamic_cast<Light*>(getNode()))
        applyColors(*this, *light, t);
}

PointLightController::PointLightController() {
    setName("PointLight");
    declareColors(*this);
    add("Attenuation", Core::Ref<Core::Variable>(new Core::Vector3Variable), "attenuation");
}

void PointLightController::apply(float t) {
    PointLight* light = dynamic_cast<PointLight*>(getNode());
    if (!light)
        return;
    applyColors(*this, *light, t);
    Core::Vector3Value value;
    float constant = 0, linear = 0, quadratic = 0;
    light->getAttenuation(constant, linear, quadratic);
    // Seeded with the current factors, packed as x constant, y linear, z quadratic, so a variable
    // that yields nothing leaves the attenuation unchanged.
    value.set({constant, linear, quadratic});
    evaluate("Attenuation", t, &value);
    light->setAttenuation(value.get().x, value.get().y, value.get().z);
}

} // namespace SG
