#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Function.h"

namespace Math {

// A function that follows the music spectrum of the current frame (time is not
// used), scaled and offset, optionally averaged over its recent results.
// Averaging makes it stateful: every evaluation pushes one result.
class SpectrumFunction : public Core::Function {
public:
    // The longest history a record may ask for.
    static constexpr int32_t kMaxHistory = 65536;

    // Stores n clamped to [0, kMaxHistory] and starts a zero-filled history of
    // that length (none for 0).
    void setHistoryLength(int32_t n);
    int32_t getHistoryLength() const { return m_historyLength; }
    void setScale(float v) { m_scale = v; }
    float getScale() const { return m_scale; }
    void setOffset(float v) { m_offset = v; }
    float getOffset() const { return m_offset; }

protected:
    // The history length, scale and offset that end both records.
    void readTail(std::istream& in);
    void writeTail(std::ostream& out) const;
    // v scaled and offset, then pushed into the history; the average of the
    // history's entries above -1 when there are any.
    float result(float v);

private:
    int32_t m_historyLength = 0;
    std::vector<float> m_history;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
};

// One bin of the spectrum.
class FFTFunction : public SpectrumFunction {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    float evaluate(float time) override;

    // Clamps to [0, 511]; returns the stored bin.
    int32_t setBin(int32_t bin);
    int32_t getBin() const { return m_bin; }

private:
    int32_t m_bin = 0;
};

// The mean of a run of bins; bins past the last one count as 0.
class FFTSectionFunction : public SpectrumFunction {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    float evaluate(float time) override;

    // Clamps to [0, 511]; returns the stored bin.
    int32_t setFirstBin(int32_t bin);
    int32_t getFirstBin() const { return m_firstBin; }
    // At least 1; returns the stored count.
    int32_t setBinCount(int32_t count);
    int32_t getBinCount() const { return m_binCount; }

private:
    int32_t m_firstBin = 0;
    int32_t m_binCount = 1;
};

CORE_CREATOR(FFTFunction);
CORE_CREATOR(FFTSectionFunction);

} // namespace Math
