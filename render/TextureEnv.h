/*
 * Holds one texture's environment settings as plain values between loading and saving. Setters and
 * getters pass values through without range checks or conversion, and nothing here calls OpenGL.
 * Reading replaces every field and writing emits them in the same order, so the defaults below
 * last only until a read or a setter. The wrap flags pack the modes of three coordinates into one
 * 16-bit field; the rest are independent numbers and vectors.
 */
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Streamable.h"
#include "math/Vector.h"

namespace Rend {

// Per-texture settings carried by a texture state. Only the wrap flags reach
// OpenGL; every other field is kept and written back as it was read.
class TextureEnv : public Core::Streamable {
public:
    // Wrap flags: per coordinate, the first bit set in the order clamp, repeat,
    // clamp to border, clamp to edge, mirror once, mirror once to edge decides.
    enum WrapFlag : uint16_t {
        // Bits run in groups of three, S then T then R, one group per mode, so an S bit shifted
        // left by one gives T and by two gives R: repeat is 0x0008, 0x0010, 0x0020.
        ClampS = 0x0001,
        ClampT = 0x0002,
        ClampR = 0x0004,
        RepeatS = 0x0008,
        RepeatT = 0x0010,
        RepeatR = 0x0020,
        ClampToBorderS = 0x0040,
        ClampToBorderT = 0x0080,
        ClampToBorderR = 0x0100,
        ClampToEdgeS = 0x0200,
        ClampToEdgeT = 0x0400,
        ClampToEdgeR = 0x0800,
        MirrorOnceS = 0x1000,
        MirrorOnceT = 0x2000,
        MirrorOnceR = 0x4000,
        // Takes the last of the 16 bits, so the field has no room for T or R bits of this mode.
        MirrorOnceToEdgeS = 0x8000,
    };
    // Stored size of the record.
    static constexpr int kRecordBytes = 170;

    int32_t getMode() const { return m_mode; }
    void setMode(int32_t v) { m_mode = v; }
    uint16_t getWrapFlags() const { return m_wrapFlags; }
    // Replaces the whole field, so a caller changing one coordinate must keep the others' bits and
    // clear its old mode: RepeatS added to ClampS gives 0x0009, which still means clamp.
    void setWrapFlags(uint16_t v) { m_wrapFlags = v; }
    int32_t getTexGenFlags() const { return m_texGenFlags; }
    void setTexGenFlags(int32_t v) { m_texGenFlags = v; }
    const Math::Vector4& getTexGenS() const { return m_texGenS; }
    void setTexGenS(const Math::Vector4& v) { m_texGenS = v; }
    const Math::Vector4& getTexGenT() const { return m_texGenT; }
    void setTexGenT(const Math::Vector4& v) { m_texGenT = v; }
    const Math::Vector4& getTexGenR() const { return m_texGenR; }
    void setTexGenR(const Math::Vector4& v) { m_texGenR = v; }
    const Math::Vector4& getTexGenQ() const { return m_texGenQ; }
    void setTexGenQ(const Math::Vector4& v) { m_texGenQ = v; }
    const Math::Vector4& getColorA() const { return m_colorA; }
    void setColorA(const Math::Vector4& v) { m_colorA = v; }
    const Math::Vector4& getColorB() const { return m_colorB; }
    void setColorB(const Math::Vector4& v) { m_colorB = v; }
    int32_t getCombineRgb() const { return m_combineRgb; }
    void setCombineRgb(int32_t v) { m_combineRgb = v; }
    int32_t getCombineAlpha() const { return m_combineAlpha; }
    void setCombineAlpha(int32_t v) { m_combineAlpha = v; }
    int32_t getSource0Rgb() const { return m_source0Rgb; }
    void setSource0Rgb(int32_t v) { m_source0Rgb = v; }
    int32_t getSource0Alpha() const { return m_source0Alpha; }
    void setSource0Alpha(int32_t v) { m_source0Alpha = v; }
    int32_t getSource1Rgb() const { return m_source1Rgb; }
    void setSource1Rgb(int32_t v) { m_source1Rgb = v; }
    int32_t getSource1Alpha() const { return m_source1Alpha; }
    void setSource1Alpha(int32_t v) { m_source1Alpha = v; }
    int32_t getSource2Rgb() const { return m_source2Rgb; }
    void setSource2Rgb(int32_t v) { m_source2Rgb = v; }
    int32_t getSource2Alpha() const { return m_source2Alpha; }
    void setSource2Alpha(int32_t v) { m_source2Alpha = v; }
    int32_t getOperand0Rgb() const { return m_operand0Rgb; }
    void setOperand0Rgb(int32_t v) { m_operand0Rgb = v; }
    int32_t getOperand0Alpha() const { return m_operand0Alpha; }
    void setOperand0Alpha(int32_t v) { m_operand0Alpha = v; }
    int32_t getOperand1Rgb() const { return m_operand1Rgb; }
    void setOperand1Rgb(int32_t v) { m_operand1Rgb = v; }
    int32_t getOperand1Alpha() const { return m_operand1Alpha; }
    void setOperand1Alpha(int32_t v) { m_operand1Alpha = v; }
    int32_t getOperand2Rgb() const { return m_operand2Rgb; }
    void setOperand2Rgb(int32_t v) { m_operand2Rgb = v; }
    int32_t getOperand2Alpha() const { return m_operand2Alpha; }
    void setOperand2Alpha(int32_t v) { m_operand2Alpha = v; }
    int32_t getScaleRgb() const { return m_scaleRgb; }
    void setScaleRgb(int32_t v) { m_scaleRgb = v; }
    int32_t getScaleAlpha() const { return m_scaleAlpha; }
    void setScaleAlpha(int32_t v) { m_scaleAlpha = v; }

    // The record is 4 + 2 + 4 bytes up to the vectors, then 6 vectors of 16 bytes and 16 integers
    // of 4: 10 + 96 + 64 = 170, the value of kRecordBytes.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_mode = 2;
    // Gives 0x0018: S and T repeat, and R has no bit set.
    uint16_t m_wrapFlags = RepeatS | RepeatT;
    int32_t m_texGenFlags = 0;
    // These four defaults are the rows of the identity matrix, each vector picking out its own
    // component.
    Math::Vector4 m_texGenS{1.0f, 0.0f, 0.0f, 0.0f};
    Math::Vector4 m_texGenT{0.0f, 1.0f, 0.0f, 0.0f};
    Math::Vector4 m_texGenR{0.0f, 0.0f, 1.0f, 0.0f};
    Math::Vector4 m_texGenQ{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector4 m_colorA{0.0f, 0.0f, 0.0f, 255.0f};
    Math::Vector4 m_colorB{0.0f, 0.0f, 0.0f, 255.0f};
    int32_t m_combineRgb = 1, m_combineAlpha = 1;
    int32_t m_source0Rgb = 11, m_source0Alpha = 11;
    int32_t m_source1Rgb = 0, m_source1Alpha = 0;
    int32_t m_source2Rgb = 10, m_source2Alpha = 10;
    // The alpha operands start at 2 and the RGB ones at 0, unlike the sources, whose RGB and alpha
    // defaults match.
    int32_t m_operand0Rgb = 0, m_operand0Alpha = 2;
    int32_t m_operand1Rgb = 0, m_operand1Alpha = 2;
    int32_t m_operand2Rgb = 0, m_operand2Alpha = 2;
    int32_t m_scaleRgb = 0, m_scaleAlpha = 0;
};

CORE_CREATOR(TextureEnv);

} // namespace Rend
