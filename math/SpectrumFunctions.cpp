#include "math/SpectrumFunctions.h"

#include <algorithm>
#include <stdexcept>

#include "core/Spectrum.h"

namespace Math {

namespace {

constexpr int32_t kLastBin = Core::kSpectrumSize - 1;

// Stored bins skip the setters' limits.
int32_t clampBin(int32_t bin) { return std::clamp(bin, int32_t(0), kLastBin); }

// An average is all or nothing: functions take turns at the budget.
Core::TurnedBudget s_kind("spectrum history entries", "spectrum history turn", SpectrumFunction::kFrameEntries);

} // namespace

// ---- shared

SpectrumFunction::SpectrumFunction() : m_work(s_kind) {}

void SpectrumFunction::setHistoryLength(int32_t n)
{
    m_historyLength = std::clamp(n, int32_t(0), kMaxHistory);
    std::vector<float>().swap(m_history);
    m_oldest = 0;
    m_refused = false;
    m_last = 0.0f;
    m_charge.release();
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

float SpectrumFunction::result(float v, float time)
{
    v = v * m_scale + m_offset;
    if (m_historyLength == 0 || m_refused)
        return v;
    const size_t length = static_cast<size_t>(m_historyLength);
    if (m_history.capacity() == 0) {
        if (!m_charge.take(int64_t(length * sizeof(float)), "spectrum function history")) {
            m_refused = true;
            return v;
        }
        // Pages are touched only as results arrive.
        m_history.reserve(length);
    }
    if (m_history.size() < length) {
        m_history.push_back(v);
    } else {
        m_history[m_oldest] = v;
        m_oldest = m_oldest + 1 == length ? 0 : m_oldest + 1;
    }
    if (m_work.take(int64_t(m_history.size()), time))
        m_last = average(v);
    return m_last;
}

float SpectrumFunction::average(float v) const
{
    // Oldest first, as one sum: the zeros not yet pushed out come first and
    // add nothing but their count.
    int64_t count = int64_t(m_historyLength) - int64_t(m_history.size());
    float sum = 0.0f;
    const auto add = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (m_history[i] > -1.0f) {
                sum += m_history[i];
                ++count;
            }
    };
    add(m_oldest, m_history.size());
    add(0, m_oldest);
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

float FFTFunction::evaluate(float time)
{
    return result(Core::spectrum()[clampBin(m_bin)], time);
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

float FFTSectionFunction::evaluate(float time)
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
    return result(sum / static_cast<float>(count), time);
}

} // namespace Math
