#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "math/Vector.h"

namespace Rend {

class Program;
class Texture;
class TextureEnv;

// The kind of a state: also its index in the renderer's default-state table and
// its bit in the renderer's state-enable mask.
enum class StateType : int32_t {
    Alpha = 0,
    Blend = 1,
    Cull = 2,
    Dither = 3,
    Fog = 4,
    LogicOp = 5,
    Material = 6,
    Polygon = 7,
    Stencil = 8,
    Texture = 9,
    ZBuffer = 10,
    Program = 11,
};
inline constexpr int kStateTypeCount = 12;

// One kind of fixed-function OpenGL state as a stored record. Enumeration fields
// are indices into small tables of OpenGL values (applied by the renderer); a
// value outside its table is kept and written back as it was read.
class State : public Core::Streamable {
public:
    StateType getType() const { return m_type; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The enabled byte.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    explicit State(StateType type) : m_type(type) {}
    // Ends a read whose stream ran dry before the record was complete.
    void checkRecord(const std::istream& in) const;

private:
    StateType m_type;
    bool m_enabled = false;
};

class AlphaState : public State {
public:
    AlphaState() : State(StateType::Alpha) {}

    int32_t getCompareFunction() const { return m_compareFunction; }
    void setCompareFunction(int32_t f) { m_compareFunction = f; }
    float getReference() const { return m_reference; }
    void setReference(float r) { m_reference = r; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_compareFunction = 7; // always
    float m_reference = 0.0f;
};

class BlendState : public State {
public:
    BlendState() : State(StateType::Blend) {}

    bool isReservedFlag() const { return m_reservedFlag; }
    void setReservedFlag(bool f) { m_reservedFlag = f; }
    bool isSeparate() const { return m_separate; }
    void setSeparate(bool s) { m_separate = s; }
    int32_t getSrcFactor() const { return m_srcFactor; }
    void setSrcFactor(int32_t f) { m_srcFactor = f; }
    int32_t getDstFactor() const { return m_dstFactor; }
    void setDstFactor(int32_t f) { m_dstFactor = f; }
    int32_t getSrcAlphaFactor() const { return m_srcAlphaFactor; }
    void setSrcAlphaFactor(int32_t f) { m_srcAlphaFactor = f; }
    int32_t getDstAlphaFactor() const { return m_dstAlphaFactor; }
    void setDstAlphaFactor(int32_t f) { m_dstAlphaFactor = f; }
    int32_t getEquation() const { return m_equation; }
    void setEquation(int32_t e) { m_equation = e; }
    void getColor(float& r, float& g, float& b, float& a) const;
    void setColor(float r, float g, float b, float a);

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    bool m_reservedFlag = true;
    bool m_separate = false;
    int32_t m_srcFactor = 4;      // source alpha
    int32_t m_dstFactor = 1;      // one
    int32_t m_srcAlphaFactor = 0; // zero
    int32_t m_dstAlphaFactor = 0; // zero
    int32_t m_equation = 1;       // add
    float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class CullState : public State {
public:
    CullState() : State(StateType::Cull) { setEnabled(true); }

    bool isTwoSidedLighting() const { return m_twoSidedLighting; }
    void setTwoSidedLighting(bool t) { m_twoSidedLighting = t; }
    int32_t getCullFace() const { return m_cullFace; }
    void setCullFace(int32_t f) { m_cullFace = f; }
    int32_t getFrontFace() const { return m_frontFace; }
    void setFrontFace(int32_t f) { m_frontFace = f; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    bool m_twoSidedLighting = false;
    int32_t m_cullFace = 0;  // back
    int32_t m_frontFace = 1; // counter-clockwise
};

class DitherState : public State {
public:
    DitherState() : State(StateType::Dither) {}
};

class FogState : public State {
public:
    FogState() : State(StateType::Fog) {}

    float getStart() const { return m_start; }
    void setStart(float s) { m_start = s; }
    float getEnd() const { return m_end; }
    void setEnd(float e) { m_end = e; }
    float getDensity() const { return m_density; }
    void setDensity(float d) { m_density = d; }
    void getColor(float& r, float& g, float& b, float& a) const;
    void setColor(float r, float g, float b, float a);
    const float* getColorData() const { return m_color; }
    int32_t getMode() const { return m_mode; }
    void setMode(int32_t m) { m_mode = m; }
    int32_t getHint() const { return m_hint; }
    void setHint(int32_t h) { m_hint = h; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_start = 0.0f;
    float m_end = 1.0f;
    float m_density = 1.0f;
    float m_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t m_mode = 0; // linear
    int32_t m_hint = 1; // nicest
};

class LogicOpState : public State {
public:
    LogicOpState() : State(StateType::LogicOp) {}

    int32_t getOperation() const { return m_operation; }
    void setOperation(int32_t op) { m_operation = op; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_operation = 1; // set
};

class MaterialState : public State {
public:
    MaterialState() : State(StateType::Material) { setEnabled(true); }

    int32_t getFace() const { return m_face; }
    void setFace(int32_t f) { m_face = f; }
    int32_t getColorMaterial() const { return m_colorMaterial; }
    void setColorMaterial(int32_t m) { m_colorMaterial = m; }
    const Math::Vector4& getAmbient() const { return m_ambient; }
    void setAmbient(const Math::Vector4& c) { m_ambient = c; }
    const Math::Vector4& getDiffuse() const { return m_diffuse; }
    void setDiffuse(const Math::Vector4& c) { m_diffuse = c; }
    const Math::Vector4& getSpecular() const { return m_specular; }
    void setSpecular(const Math::Vector4& c) { m_specular = c; }
    const Math::Vector4& getEmission() const { return m_emission; }
    void setEmission(const Math::Vector4& c) { m_emission = c; }
    float getShininess() const { return m_shininess; }
    void setShininess(float s) { m_shininess = s; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_face = 2;          // front and back
    int32_t m_colorMaterial = 4; // ambient and diffuse
    Math::Vector4 m_ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector4 m_diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Math::Vector4 m_specular{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector4 m_emission{0.0f, 0.0f, 0.0f, 1.0f};
    float m_shininess = 0.0f;
};

class PolygonState : public State {
public:
    PolygonState() : State(StateType::Polygon) {}

    int32_t getMode() const { return m_mode; }
    void setMode(int32_t m) { m_mode = m; }
    int32_t getFace() const { return m_face; }
    void setFace(int32_t f) { m_face = f; }
    int32_t getShadeModel() const { return m_shadeModel; }
    void setShadeModel(int32_t m) { m_shadeModel = m; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_mode = 2;       // fill
    int32_t m_face = 2;       // front and back
    int32_t m_shadeModel = 1; // smooth
};

class StencilState : public State {
public:
    StencilState() : State(StateType::Stencil) {}

    int32_t getCompareFunction() const { return m_compareFunction; }
    void setCompareFunction(int32_t f) { m_compareFunction = f; }
    int32_t getReference() const { return m_reference; }
    void setReference(int32_t r) { m_reference = r; }
    uint32_t getMask() const { return m_mask; }
    void setMask(uint32_t m) { m_mask = m; }
    int32_t getReserved() const { return m_reserved; }
    void setReserved(int32_t r) { m_reserved = r; }
    int32_t getFailOperation() const { return m_failOperation; }
    void setFailOperation(int32_t op) { m_failOperation = op; }
    int32_t getDepthFailOperation() const { return m_depthFailOperation; }
    void setDepthFailOperation(int32_t op) { m_depthFailOperation = op; }
    int32_t getPassOperation() const { return m_passOperation; }
    void setPassOperation(int32_t op) { m_passOperation = op; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_compareFunction = 0; // never
    int32_t m_reference = 0;
    uint32_t m_mask = 0;
    int32_t m_reserved = 0;
    int32_t m_failOperation = 0; // keep
    int32_t m_depthFailOperation = 0;
    int32_t m_passOperation = 0;
};

// Binds a texture of the texture library to a texture unit: the fixed unit, or
// under a GLSL program the unit of the named sampler.
class TextureState : public State {
public:
    TextureState();
    ~TextureState() override;

    const std::string& getSamplerName() const { return m_samplerName; }
    void setSamplerName(const std::string& name) { m_samplerName = name; }
    int32_t getUnit() const { return m_unit; }
    void setUnit(int32_t unit) { m_unit = unit; }
    Core::Ref<Texture> getTexture() const;
    // Also makes the texture's name the one written.
    void setTexture(const Core::Ref<Texture>& texture);
    // The name the state refers to its texture by, kept when it did not resolve.
    const std::string& getTextureName() const { return m_textureName; }
    Core::Ref<TextureEnv> getTextureEnv() const;
    void setTextureEnv(const Core::Ref<TextureEnv>& env);
    // The unit the sampler had under the program of the last application; -1
    // before any application under a program.
    int32_t getSamplerUnit() const { return m_samplerUnit; }
    void setSamplerUnit(int32_t unit) { m_samplerUnit = unit; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_samplerName;
    int32_t m_unit = 0;
    Core::Ref<Texture> m_texture;
    std::string m_textureName;
    // What the two stored names hold while the state keeps them.
    Core::ReadCharge m_namesCharge;
    Core::Ref<TextureEnv> m_textureEnv;
    int32_t m_samplerUnit = -1;
};

class ZBufferState : public State {
public:
    ZBufferState() : State(StateType::ZBuffer) { setEnabled(true); }

    bool isWritable() const { return m_writable; }
    void setWritable(bool w) { m_writable = w; }
    int32_t getCompareFunction() const { return m_compareFunction; }
    void setCompareFunction(int32_t f) { m_compareFunction = f; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    bool m_writable = true;
    int32_t m_compareFunction = 1; // less
};

// Makes a GPU program of the renderer's program list current.
class ProgramState : public State {
public:
    ProgramState();
    ~ProgramState() override;

    Core::Ref<Program> getProgram() const;
    // Also makes the program's name the one written.
    void setProgram(const Core::Ref<Program>& program);
    // The name the state refers to its program by, kept when it did not resolve.
    const std::string& getProgramName() const { return m_programName; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<Program> m_program;
    std::string m_programName;
    // What the stored name holds while the state keeps it.
    Core::ReadCharge m_nameCharge;
};

CORE_CREATOR(AlphaState);
CORE_CREATOR(BlendState);
CORE_CREATOR(CullState);
CORE_CREATOR(DitherState);
CORE_CREATOR(FogState);
CORE_CREATOR(LogicOpState);
CORE_CREATOR(MaterialState);
CORE_CREATOR(PolygonState);
CORE_CREATOR(ProgramState);
CORE_CREATOR(StencilState);
CORE_CREATOR(TextureState);
CORE_CREATOR(ZBufferState);

} // namespace Rend
