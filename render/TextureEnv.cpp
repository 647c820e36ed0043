/*
 * Loads and saves the settings of a texture environment as one fixed run of fields. Both
 * directions walk the same field order, so a change to one list must be made in the other and in
 * kRecordBytes, or saved data no longer loads.
 */
#include "render/TextureEnv.h"

#include <stdexcept>

#include "render/RecordFields.h"

namespace Rend {

void TextureEnv::read(std::istream& in) {
    Core::readInt32(in, m_mode);
    Core::readUInt16(in, m_wrapFlags);
    Core::readInt32(in, m_texGenFlags);
    for (Math::Vector4* v : {&m_texGenS, &m_texGenT, &m_texGenR, &m_texGenQ, &m_colorA, &m_colorB})
        readVector4(in, *v);
    for (int32_t* v :
         {&m_combineRgb, &m_combineAlpha, &m_source0Rgb, &m_source0Alpha, &m_source1Rgb, &m_source1Alpha,
          &m_source2Rgb, &m_source2Alpha, &m_operand0Rgb, &m_operand0Alpha, &m_operand1Rgb, &m_operand1Alpha,
          &m_operand2Rgb, &m_operand2Alpha, &m_scaleRgb, &m_scaleAlpha})
        Core::readInt32(in, *v);
    // Checked once at the end because a failed stream stays failed. The fields are read straight
    // into the members, so a throw can leave some already replaced.
    if (in.fail())
        throw std::runtime_error("unable to read class Rend::TextureEnv: unexpected end of data");
}

void TextureEnv::write(std::ostream& out) const {
    Core::writeInt32(out, m_mode);
    Core::writeUInt16(out, m_wrapFlags);
    Core::writeInt32(out, m_texGenFlags);
    for (const Math::Vector4* v : {&m_texGenS, &m_texGenT, &m_texGenR, &m_texGenQ, &m_colorA, &m_colorB})
        writeVector4(out, *v);
    for (int32_t v :
         {m_combineRgb, m_combineAlpha, m_source0Rgb, m_source0Alpha, m_source1Rgb, m_source1Alpha,
          m_source2Rgb, m_source2Alpha, m_operand0Rgb, m_operand0Alpha, m_operand1Rgb, m_operand1Alpha,
          m_operand2Rgb, m_operand2Alpha, m_scaleRgb, m_scaleAlpha})
        Core::writeInt32(out, v);
}

} // namespace Rend
