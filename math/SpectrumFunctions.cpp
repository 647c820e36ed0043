#include "math/SpectrumFunctions.h"

#include <algorithm>
#include <stdexcept>

#include "core/Spectrum.h"

namespace Math {

namespace {

constexpr int32_t kLastBin = Core::kSpectrumSize - 1;

// Stored bins skip the setters' limits.
int32_t clampBin(int32_t bin) { return std::clamp(bin, int32_t(0), kLastBin); }

} // namespace

// ---- shared

void SpectrumFunction::setHistoryLength(int32_t n)
{
    m_historyLength = std::clamp(n, int32_t(0), kMaxHistory);
    m_history.assign(static_cast<size_t>(m_historyLength), 0.0f);
}

void SpectrumFunction::readTail(std::istream& in)
{
    int32_t n = m_historyLength;
    Core::readInt32(in, n);
    if (n < 0 || n > kMaxHistory)
        throw std::runtime_error("unable to read spectrum history length");
    setHistoryLength(n);
    Core::readFloat(in, m_scale);
    Core::readFloat(in, m_offset);
}

void SpectrumFunction::writeTail(std::ostream& out) const
{
    Core::writeInt32(out, m_historyLength);
    Core::writeFloat(out, m_scale);
    Core::writeFloat(out, m_offset);
}

float SpectrumFunction::result(float v)
{
    v = v * m_scale + m_offset;
    if (m_history.empty())
        return v;
    std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
    m_history.back() = v;
    float sum = 0.0f;
    int32_t count = 0;
    for (float h : m_history)
        if (h > -1.0f) {
            sum += h;
            ++count;
        }
    return count > 0 ? sum / static_cast<float>(count) : v;
}

// ---- one bin

void FFTFunction::read(std::istream& in)
{
    Function::read(in);
    Core::readInt32(in, m_bin);
    readTail(in);
}

void FFTFunction::write(std::ostream& out) const
{
    Function::write(out);
    Core::writeInt32(out, m_bin);
    writeTail(out);
}

int32_t FFTFunction::setBin(int32_t bin) { return m_bin = clampBin(bin); }

float FFTFunction::evaluate(float)
{
    return result(Core::spectrum()[clampBin(m_bin)]);
}

// ---- a run of bins

void FFTSectionFunction::read(std::istream& in)
{
    Function::read(in);
    Core::readInt32(in, m_firstBin);
    Core::readInt32(in, m_binCount);
    readTail(in);
}

void FFTSectionFunction::write(std::ostream& out) const
{
    Function::write(out);
    Core::writeInt32(out, m_firstBin);
    Core::writeInt32(out, m_binCount);
    writeTail(out);
}

int32_t FFTSectionFunction::setFirstBin(int32_t bin) { return m_firstBin = clampBin(bin); }

int32_t FFTSectionFunction::setBinCount(int32_t count) { return m_binCount = std::max(count, int32_t(1)); }

float FFTSectionFunction::evaluate(float)
{
    const float* spectrum = Core::spectrum();
    const int32_t first = clampBin(m_firstBin);
    const int32_t count = std::max(m_binCount, int32_t(1));
    // first + count may pass the int32 range; the run stops at the last bin.
    const int32_t end = count > Core::kSpectrumSize - first ? Core::kSpectrumSize : first + count;
    float sum = 0.0f;
    for (int32_t i = first; i < end; ++i)
        sum += spectrum[i];
    // Still divided by the whole count when the run is cut at the last bin.
    return result(sum / static_cast<float>(count));
}

} // namespace Math
