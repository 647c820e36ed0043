#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Node.h"

namespace Rend {
class Shader;
}

namespace SG {

// Constant, linear and quadratic attenuation of spot and point lights.
struct Attenuation {
    float constant = 1.0f, linear = 0.0f, quadratic = 0.0f;

    void get(float& c, float& l, float& q) const { c = constant, l = linear, q = quadratic; }
    void set(float c, float l, float q) { constant = c, linear = l, quadratic = q; }
    void read(std::istream& in);
    void write(std::ostream& out) const;
};

// A node that carries the colours of one OpenGL light. Lights are drawable, so
// collectors hand them to the renderer, which sets them up by kind; the
// renderer keeps only plain pointers to them while they hold a light slot.
class Light : public Node {
public:
    Light();

    // RGBA colours, read in place by the renderer.
    const Math::Vector4& getAmbient() const { return m_ambient; }
    const Math::Vector4& getDiffuse() const { return m_diffuse; }
    const Math::Vector4& getSpecular() const { return m_specular; }
    void setAmbient(const Math::Vector4& c) { m_ambient = c; }
    void setDiffuse(const Math::Vector4& c) { m_diffuse = c; }
    void setSpecular(const Math::Vector4& c) { m_specular = c; }

    // The node record, then ambient, diffuse and specular.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Math::Vector4 m_ambient{0, 0, 0, 1};
    Math::Vector4 m_diffuse{0.8f, 0.8f, 0.8f, 1};
    Math::Vector4 m_specular{1, 1, 1, 1};
};

// Light arriving from the direction of its world z axis.
class DirectionalLight : public Light {
public:
    DirectionalLight();
};

// A cone along its world z axis.
class SpotLight : public Light {
public:
    SpotLight();

    float getCutoff() const { return m_cutoff; }
    float getExponent() const { return m_exponent; }
    void setCutoff(float degrees) { m_cutoff = degrees; }
    void setExponent(float exponent) { m_exponent = exponent; }
    void getAttenuation(float& constant, float& linear, float& quadratic) const {
        m_attenuation.get(constant, linear, quadratic);
    }
    // Also sizes the bounds: ten times the linear attenuation, or 10240 when
    // that is 0 or less.
    void setAttenuation(float constant, float linear, float quadratic);

    // The light record, cutoff, exponent and the three attenuations. The
    // bounds stay as they are.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_cutoff = 90.0f;
    float m_exponent = 1.0f;
    Attenuation m_attenuation;
};

// A light at its origin that also draws a camera-facing flare with its own
// material, half as large as one over its linear attenuation.
class PointLight : public Light {
public:
    PointLight();
    ~PointLight() override;

    void getAttenuation(float& constant, float& linear, float& quadratic) const {
        m_attenuation.get(constant, linear, quadratic);
    }
    void setAttenuation(float constant, float linear, float quadratic) {
        m_attenuation.set(constant, linear, quadratic);
    }

    // Empty when the light has none.
    Core::Ref<Rend::Shader> getMaterial() const;
    void setMaterial(const Core::Ref<Rend::Shader>& material);

    void onDraw(Rend::Renderer* renderer) override;

    // The light record, the three attenuations and the material's name. A name
    // that named no material is kept and written back.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Attenuation m_attenuation;
    Core::Ref<Rend::Shader> m_material;
    std::string m_materialName;
};

// Projects what its materials bind on texture unit 1 from its position.
class ProjectiveLight : public Light {
public:
    ProjectiveLight();

    float getRange() const { return m_range; }
    float getFieldOfView() const { return m_fieldOfView; }
    // At least 0; the range is also the bounding radius.
    void setRange(float range);
    // Within 1 to 180 degrees.
    void setFieldOfView(float degrees);

    // The light record, range and field of view; the bounds follow the range
    // read, the field of view is taken as it is.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_range = 256.0f;
    float m_fieldOfView = 45.0f;
};

// Turns what its materials bind on texture unit 2 by its rotation.
class CubeLight : public Light {
public:
    CubeLight();

    float getRange() const { return m_range; }
    // At least 0; the range is also the bounding radius.
    void setRange(float range);

    // The light record and the range; the bounds follow the range read.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_range = 256.0f;
};

// Drives the three colours of any light.
class LightController : public Controller {
public:
    LightController();
    void apply(float t) override;
};

// Drives the colours and the attenuation of a point light.
class PointLightController : public Controller {
public:
    PointLightController();
    void apply(float t) override;
};

CORE_CREATOR(DirectionalLight);
CORE_CREATOR(SpotLight);
CORE_CREATOR(PointLight);
CORE_CREATOR(ProjectiveLight);
CORE_CREATOR(CubeLight);
CORE_CREATOR(LightController);
CORE_CREATOR(PointLightController);

} // namespace SG
