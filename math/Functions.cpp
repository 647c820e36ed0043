/*
 * Turns time into floats scaled between a minimum and a maximum, from noise or from repeating
 * waves. A wave's evaluate folds time and phase into one period, handles the pause, then asks the
 * virtual shape for a position to scale. Envelope-based waves retime their keys when the period
 * changes, so evaluating can modify them. Each read must take its fields in the order the matching
 * write puts them, base data first.
 */
#include "math/Functions.h"

#include <cmath>

#include "math/Perlin.h"
#include "math/Vector.h"

namespace Math {

float wrap(float lo, float hi, float v)
{
    const float r = hi - lo;
    // An empty span would give 0 x infinity.
    if (r == 0.0f)
        return lo;
    // With lo 0 and hi 2, 5 becomes 5 - 2 x 2 = 1. Whole spans above land on lo (4 gives 0), those
    // below on hi (-2 gives 2).
    if (v > hi)
        return v - r * std::floor((v - lo) / r);
    if (v < lo)
        return v + r * std::floor((hi - v) / r);
    return v;
}

// ---- random

void RandomFunction::read(std::istream& in)
{
    Function::read(in);
    Core::readFloat(in, m_min);
    Core::readFloat(in, m_max);
    Core::readFloat(in, m_period);
}

void RandomFunction::write(std::ostream& out) const
{
    Function::write(out);
    Core::writeFloat(out, m_min);
    Core::writeFloat(out, m_max);
    Core::writeFloat(out, m_period);
}

float RandomFunction::evaluate(float time)
{
    // Stored periods skip the setter's limit.
    const float period = m_period > 0.0f ? m_period : kMinPeriod;
    // The phase is added after the division, so it counts in periods.
    const float n = Perlin::instance().noise1(time / period + m_phase);
    return lerp(m_min, m_max, n * 0.5f + 0.5f);
}

// ---- periodic waves

void PeriodicFunction::read(std::istream& in)
{
    Function::read(in);
    Core::readFloat(in, m_min);
    Core::readFloat(in, m_max);
    Core::readFloat(in, m_frequency);
    Core::readFloat(in, m_phase);
    Core::readFloat(in, m_pause);
}

void PeriodicFunction::write(std::ostream& out) const
{
    Function::write(out);
    Core::writeFloat(out, m_min);
    Core::writeFloat(out, m_max);
    Core::writeFloat(out, m_frequency);
    Core::writeFloat(out, m_phase);
    Core::writeFloat(out, m_pause);
}

float PeriodicFunction::evaluate(float time)
{
    // Stored frequencies skip the setter; one so small that the period overflows
    // gives the longest period, at whose start the wave stays.
    float period = 1.0f / usableFrequency(m_frequency);
    if (!std::isfinite(period))
        period = std::numeric_limits<float>::max();
    // A stored pause skips the setter's clamp; 1 or more, or NaN, ends in the return below.
    const float active = 1.0f - m_pause;
    // A pause of the whole period leaves no active part to scale into.
    if (!(active > 0.0f))
        return m_min;
    float c = wrap(0.0f, period, m_phase * period + time);
    // A NaN phase, or a time or phase so far out that the wrap overflows.
    if (!std::isfinite(c))
        c = 0.0f;
    if (c > period * active)
        return m_min;
    return lerp(m_min, m_max, shape(c, active, period));
}

float SinusFunction::shape(float c, float active, float period)
{
    // The quarter-turn shift starts the sine at its lowest point: c = 0 gives 0, the middle of the
    // active part 1.
    const float s = std::sin((c / (active * period)) * 6.2831855f - 3.1415927f / 2.0f);
    return (s + 1.0f) * 0.5f;
}

// Keys must come evenly spaced over 0 to 1: m_keyedPeriod starts at 1, so shape leaves them alone
// until another period arrives.
EnvelopeWave::EnvelopeWave(std::initializer_list<EnvelopeKey*> keys, int32_t behavior) : m_shape(new Envelope)
{
    for (EnvelopeKey* key : keys)
        m_shape->addKey(key);
    m_shape->setBehaviors(behavior, behavior);
}

float EnvelopeWave::shape(float c, float active, float period)
{
    if (period != m_keyedPeriod) {
        // Dividing by last needs at least two keys. Three keys and a period of 2 give times 0, 1
        // and 2.
        const int32_t last = m_shape->getKeyCount() - 1;
        int32_t i = 0;
        for (EnvelopeKey* k = m_shape->getFirstKey(); k; k = k->next, ++i)
            k->time = period * (static_cast<float>(i) / static_cast<float>(last));
        m_shape->keysChanged();
        m_keyedPeriod = period;
    }
    // Dividing by active stretches the active part over the whole keyed period.
    return m_shape->evaluate(c / active);
}

SawToothFunction::SawToothFunction()
    : EnvelopeWave({makeLinearKey(0.0f, 0.0f), makeLinearKey(1.0f, 1.0f)}, BehaviorConstant)
{
}

InvSawToothFunction::InvSawToothFunction()
    : EnvelopeWave({makeLinearKey(1.0f, 0.0f), makeLinearKey(0.0f, 1.0f)}, BehaviorConstant)
{
}

TriangleFunction::TriangleFunction()
    : EnvelopeWave({makeLinearKey(0.0f, 0.0f), makeLinearKey(1.0f, 0.5f), makeLinearKey(0.0f, 1.0f)},
                   BehaviorConstant)
{
}

QuadFunction::QuadFunction()
    : EnvelopeWave({makeSteppedKey(0.0f, 0.0f), makeSteppedKey(1.0f, 0.5f), makeSteppedKey(0.0f, 1.0f)},
                   BehaviorRepeat)
{
}

} // namespace Math
