#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Function.h"
#include "core/TurnedWork.h"

namespace Math {

// A function that follows the music spectrum of the current frame (time only
// tells frames apart for the budget below), scaled and offset, optionally
// averaged over its recent results.
// Averaging makes it stateful: every evaluation pushes one result.
//
// A history is charged to the content total at the first evaluation and fills
// as results arrive, so that reading costs nothing that grows with its length.
// A function whose charge is refused gives its value as one without a history
// does (scaled and offset, not averaged). Averaging takes turns at a frame
// budget of history entries that all spectrum functions share; one held back
// still pushes its result and gives its last average (0, the mean of the
// zeros a history starts with, before its first).
class SpectrumFunction : public Core::Function {
public:
    // The longest history a record may ask for.
    static constexpr int32_t kMaxHistory = 65536;
    // History entries averaged in one frame by all spectrum functions: every
    // history the content total can hold, averaged once (about a frame's goal).
    static constexpr int64_t kFrameEntries = Core::kContentBytes / int64_t(sizeof(float));

    SpectrumFunction();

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
    // history's entries above -1 when there are any. time tells frames apart
    // for the budget.
    float result(float v, float time);

private:
    float average(float v) const;

    int32_t m_historyLength = 0;
    // The results pushed so far, at most m_historyLength of them; the zeros
    // the history starts with are not held. Once full, m_oldest is where the
    // next result goes.
    std::vector<float> m_history;
    size_t m_oldest = 0;
    bool m_refused = false;
    float m_last = 0.0f;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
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
