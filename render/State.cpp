/*
 * Stores render states as binary records and restores them. A derived class's read first calls
 * State::read for the enabled byte, then fills its own fields in exactly the order its write emits
 * them, so the two must be changed together. Results of the single field reads are mostly ignored:
 * a stream's failure flag stays set, so one checkRecord after the fields catches a short read
 * anywhere among them and throws. Texture and program states store a name instead of the shared
 * object; reading looks that name up in the texture library or the renderer and keeps it even when
 * nothing is found.
 */
#include "render/State.h"

#include <stdexcept>
#include <typeinfo>

#include "core/TypeName.h"
#include "render/GLSLProgram.h"
#include "render/RecordFields.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "render/TextureEnv.h"
#include "render/TextureLibrary.h"

namespace Rend {

namespace {

// Any non-zero byte counts as true, so a stored 2 is written back as 1. On a short read the value
// keeps what it had and the result is false.
bool readBool(std::istream& in, bool& value) {
    uint8_t byte = 0;
    if (!Core::readUInt8(in, byte))
        return false;
    value = byte != 0;
    return true;
}

void writeBool(std::ostream& out, bool value) {
    Core::writeUInt8(out, value ? 1 : 0);
}

// Reports nothing itself: the caller's checkRecord must follow. The array reference fixes the
// count at four floats, in the order r, g, b, a.
void readColor(std::istream& in, float (&color)[4]) {
    for (float& c : color)
        Core::readFloat(in, c);
}

void writeColor(std::ostream& out, const float (&color)[4]) {
    for (float c : color)
        Core::writeFloat(out, c);
}

} // namespace

// Because typeid looks at the dynamic type, the message names the derived class although the check
// sits in the base. It tests fail() and not eof(), so a record that ends exactly where the stream
// ends is accepted. Fields read before the throw are not rolled back.
void State::checkRecord(const std::istream& in) const {
    if (in.fail())
        throw std::runtime_error("unable to read " + Core::typeName(typeid(*this)) +
                                 ": unexpected end of data");
}

// Checks at once, so on a stream that has already failed the derived reads throw here before they
// touch any field of their own.
void State::read(std::istream& in) {
    readBool(in, m_enabled);
    checkRecord(in);
}

void State::write(std::ostream& out) const {
    writeBool(out, m_enabled);
}

// The compare function is not checked against a range here; the same holds for the other
// enumeration indices in these records.
void AlphaState::read(std::istream& in) {
    State::read(in);
    Core::readInt32(in, m_compareFunction);
    Core::readFloat(in, m_reference);
    checkRecord(in);
}

void AlphaState::write(std::ostream& out) const {
    State::write(out);
    Core::writeInt32(out, m_compareFunction);
    Core::writeFloat(out, m_reference);
}

void BlendState::getColor(float& r, float& g, float& b, float& a) const {
    r = m_color[0], g = m_color[1], b = m_color[2], a = m_color[3];
}

void BlendState::setColor(float r, float g, float b, float a) {
    m_color[0] = r, m_color[1] = g, m_color[2] = b, m_color[3] = a;
}

// Two flag bytes come first, then the five integers, then the colour. The reserved flag is only
// carried through, but it has to be read: leaving it out would shift every later field by a byte.
void BlendState::read(std::istream& in) {
    State::read(in);
    readBool(in, m_reservedFlag);
    readBool(in, m_separate);
    Core::readInt32(in, m_srcFactor);
    Core::readInt32(in, m_dstFactor);
    Core::readInt32(in, m_srcAlphaFactor);
    Core::readInt32(in, m_dstAlphaFactor);
    Core::readInt32(in, m_equation);
    readColor(in, m_color);
    checkRecord(in);
}

void BlendState::write(std::ostream& out) const {
    State::write(out);
    writeBool(out, m_reservedFlag);
    writeBool(out, m_separate);
    Core::writeInt32(out, m_srcFactor);
    Core::writeInt32(out, m_dstFactor);
    Core::writeInt32(out, m_srcAlphaFactor);
    Core::writeInt32(out, m_dstAlphaFactor);
    Core::writeInt32(out, m_equation);
    writeColor(out, m_color);
}

void CullState::read(std::istream& in) {
    State::read(in);
    readBool(in, m_twoSidedLighting);
    Core::readInt32(in, m_cullFace);
    Core::readInt32(in, m_frontFace);
    checkRecord(in);
}

void CullState::write(std::ostream& out) const {
    State::write(out);
    writeBool(out, m_twoSidedLighting);
    Core::writeInt32(out, m_cullFace);
    Core::writeInt32(out, m_frontFace);
}

void FogState::getColor(float& r, float& g, float& b, float& a) const {
    r = m_color[0], g = m_color[1], b = m_color[2], a = m_color[3];
}

void FogState::setColor(float r, float g, float b, float a) {
    m_color[0] = r, m_color[1] = g, m_color[2] = b, m_color[3] = a;
}

// The colour lies between the density and the two integers, which is not the place a reader might
// expect; write follows the same layout.
void FogState::read(std::istream& in) {
    State::read(in);
    Core::readFloat(in, m_start);
    Core::readFloat(in, m_end);
    Core::readFloat(in, m_density);
    readColor(in, m_color);
    Core::readInt32(in, m_mode);
    Core::readInt32(in, m_hint);
    checkRecord(in);
}

void FogState::write(std::ostream& out) const {
    State::write(out);
    Core::writeFloat(out, m_start);
    Core::writeFloat(out, m_end);
    Core::writeFloat(out, m_density);
    writeColor(out, m_color);
    Core::writeInt32(out, m_mode);
    Core::writeInt32(out, m_hint);
}

void LogicOpState::read(std::istream& in) {
    State::read(in);
    Core::readInt32(in, m_operation);
    checkRecord(in);
}

void LogicOpState::write(std::ostream& out) const {
    State::write(out);
    Core::writeInt32(out, m_operation);
}

void MaterialState::read(std::istream& in) {
    State::read(in);
    Core::readInt32(in, m_face);
    Core::readInt32(in, m_colorMaterial);
    readVector4(in, m_ambient);
    readVector4(in, m_diffuse);
    readVector4(in, m_specular);
    readVector4(in, m_emission);
    Core::readFloat(in, m_shininess);
    checkRecord(in);
}

void MaterialState::write(std::ostream& out) const {
    State::write(out);
    Core::writeInt32(out, m_face);
    Core::writeInt32(out, m_colorMaterial);
    writeVector4(out, m_ambient);
    writeVector4(out, m_diffuse);
    writeVector4(out, m_specular);
    writeVector4(out, m_emission);
    Core::writeFloat(out, m_shininess);
}

void PolygonState::read(std::istream& in) {
    State::read(in);
    Core::readInt32(in, m_mode);
    Core::readInt32(in, m_face);
    Core::readInt32(in, m_shadeModel);
    checkRecord(in);
}

void PolygonState::write(std::ostream& out) const {
    State::write(out);
    Core::writeInt32(out, m_mode);
    Core::writeInt32(out, m_face);
    Core::writeInt32(out, m_shadeModel);
}

// The mask is the one unsigned field. The reserved integer holds its place between the mask and
// the three operations, which would otherwise each be read from the wrong position.
void StencilState::read(std::istream& in) {
    State::read(in);
    Core::readInt32(in, m_compareFunction);
    Core::readInt32(in, m_reference);
    Core::readUInt32(in, m_mask);
    Core::readInt32(in, m_reserved);
    Core::readInt32(in, m_failOperation);
    Core::readInt32(in, m_depthFailOperation);
    Core::readInt32(in, m_passOperation);
    checkRecord(in);
}

void StencilState::write(std::ostream& out) const {
    State::write(out);
    Core::writeInt32(out, m_compareFunction);
    Core::writeInt32(out, m_reference);
    Core::writeUInt32(out, m_mask);
    Core::writeInt32(out, m_reserved);
    Core::writeInt32(out, m_failOperation);
    Core::writeInt32(out, m_depthFailOperation);
    Core::writeInt32(out, m_passOperation);
}

// Starts with an environment of its own, so getTextureEnv has one to give before anything is set
// or read.
TextureState::TextureState() : State(StateType::Texture), m_textureEnv(new TextureEnv()) {}

// Defined here because the header only forward-declares Texture and TextureEnv, which the Ref
// members refer to.
TextureState::~TextureState() = default;

Core::Ref<Texture> TextureState::getTexture() const {
    return m_texture;
}

// A null texture clears the name as well, so a later write stores an empty name and not that of
// the texture held before.
void TextureState::setTexture(const Core::Ref<Texture>& texture) {
    m_texture = texture;
    m_textureName = texture ? texture->getName() : std::string();
}

Core::Ref<TextureEnv> TextureState::getTextureEnv() const {
    return m_textureEnv;
}

void TextureState::setTextureEnv(const Core::Ref<TextureEnv>& env) {
    m_textureEnv = env;
}

// The stored order is sampler name, unit, texture name, then the environment as a nested object.
void TextureState::read(std::istream& in) {
    State::read(in);
    // Both names are charged as they are read: each may be as long as the
    // text cap.
    m_namesCharge.restart();
    m_samplerName = Core::readString(in, m_namesCharge, "class Rend::TextureState");
    Core::readInt32(in, m_unit);
    // Read into a local so that the old texture and its name stay untouched if checkRecord throws,
    // and so that a cut-off name is never looked up.
    std::string name = Core::readString(in, m_namesCharge, "class Rend::TextureState");
    checkRecord(in);
    // The name stays even when no texture answers to it, so that it is written
    // back as it was read.
    m_texture = name.empty() ? Core::Ref<Texture>() : TextureLibrary::instance().find(name);
    // The move has to come after the lookup, which still needs the name.
    m_textureName = std::move(name);
    m_textureEnv = Core::readObject<TextureEnv>(in);
}

// The environment always takes its place in the record: when there is none, a default one is
// written for read to find.
void TextureState::write(std::ostream& out) const {
    State::write(out);
    Core::writeString(out, m_samplerName);
    Core::writeInt32(out, m_unit);
    // A texture found by an alias keeps the alias.
    const bool renamed = m_texture && !m_texture->hasName(m_textureName);
    // Say the state was read with the name "a". If its texture still answers to "a", then "a" is
    // written; if it no longer does, its present getName is. With no texture the kept name goes
    // out unchanged.
    Core::writeString(out, renamed ? m_texture->getName() : m_textureName);
    Core::writeObject(out, m_textureEnv ? m_textureEnv : Core::Ref<TextureEnv>(new TextureEnv()));
}

void ZBufferState::read(std::istream& in) {
    State::read(in);
    readBool(in, m_writable);
    Core::readInt32(in, m_compareFunction);
    checkRecord(in);
}

void ZBufferState::write(std::ostream& out) const {
    State::write(out);
    writeBool(out, m_writable);
    Core::writeInt32(out, m_compareFunction);
}

ProgramState::ProgramState() : State(StateType::Program) {}

ProgramState::~ProgramState() = default;

Core::Ref<Program> ProgramState::getProgram() const {
    return m_program;
}

// The charge was taken for a name read from a stream. That name is replaced here, so the charge is
// restarted with it.
void ProgramState::setProgram(const Core::Ref<Program>& program) {
    m_nameCharge.restart();
    m_program = program;
    m_programName = program ? program->getName() : std::string();
}

// As with textures, the name goes into a local and is checked before the program or its name is
// replaced.
void ProgramState::read(std::istream& in) {
    State::read(in);
    // Charged as it is read: a stored name may be as long as the text cap.
    m_nameCharge.restart();
    std::string name = Core::readString(in, m_nameCharge, "class Rend::ProgramState");
    checkRecord(in);
    // Without a renderer, or when no program bears the name, the name stays so
    // that it is written back as it was read.
    const Renderer* renderer = Renderer::instance();
    // The condition groups as (renderer && !name.empty()), so a missing renderer is never
    // dereferenced and an empty name is never searched for. Either case drops the program held
    // before.
    m_program = renderer && !name.empty() ? renderer->findProgram(name) : Core::Ref<Program>();
    m_programName = std::move(name);
}

// The program's current name wins over the stored one, so a program renamed since the read is
// written under its new name. The kept name serves only when no program is held.
void ProgramState::write(std::ostream& out) const {
    State::write(out);
    Core::writeString(out, m_program ? m_program->getName() : m_programName);
}

} // namespace Rend
