#pragma once

#include <cstdint>
#include <initializer_list>
#include <istream>
#include <limits>
#include <ostream>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/Ref.h"
#include "math/Envelope.h"

namespace Math {

// v moved by whole spans of hi - lo into [lo, hi]; v itself when it lies there
// already. lo for an empty span.
float wrap(float lo, float hi, float v);

// The period a random function's setter keeps for 0 or less, and the period
// it evaluates with in place of a stored one it cannot divide by (0, negative
// or NaN).
inline constexpr float kMinPeriod = 0.001f;

// The frequency a wave's setter keeps for one it cannot use (0, negative, NaN
// or infinite): a period of 1000, nearly still. A wave evaluates a stored
// frequency as the setter would have kept it.
inline constexpr float kMinFrequency = 0.001f;
inline float usableFrequency(float v) {
    return v > 0.0f && v <= std::numeric_limits<float>::max() ? v : kMinFrequency;
}

// Smooth noise of time between min and max.
class RandomFunction : public Core::Function {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    float evaluate(float time) override;

    void setMin(float v) { m_min = v; }
    float getMin() const { return m_min; }
    void setMax(float v) { m_max = v; }
    float getMax() const { return m_max; }
    // 0 or less stores kMinPeriod.
    void setPeriod(float v) { m_period = v <= 0.0f ? kMinPeriod : v; }
    float getPeriod() const { return m_period; }
    // Added to the noise input; not stored.
    void setPhase(float v) { m_phase = v; }
    float getPhase() const { return m_phase; }

private:
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_period = 1.0f;
    float m_phase = 0.0f;
};

// A wave between min and max, repeating at its frequency, that rests at min for
// the last pause fraction of every period.
class PeriodicFunction : public Core::Function {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    float evaluate(float time) final;

    void setMin(float v) { m_min = v; }
    float getMin() const { return m_min; }
    void setMax(float v) { m_max = v; }
    float getMax() const { return m_max; }
    // In whole periods: 0.25 moves the wave a quarter period earlier.
    void setPhase(float v) { m_phase = v; }
    float getPhase() const { return m_phase; }
    void setFrequency(float v) { m_frequency = usableFrequency(v); }
    float getFrequency() const { return m_frequency; }
    // Clamped to [0, 1].
    void setPause(float v) { m_pause = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
    float getPause() const { return m_pause; }

protected:
    // The wave's position between min (0) and max (1) at time c of a period of
    // the given length, whose first active x period are active.
    virtual float shape(float c, float active, float period) = 0;

private:
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_phase = 0.0f;
    float m_frequency = 1.0f;
    float m_pause = 0.0f;
};

// A cosine bell from min up to max and back over the active part.
class SinusFunction : public PeriodicFunction {
protected:
    float shape(float c, float active, float period) override;
};

// A wave whose shape is an envelope over one period. The envelope's keys are
// spread evenly over the period in use, moved whenever that changes.
class EnvelopeWave : public PeriodicFunction {
protected:
    EnvelopeWave(std::initializer_list<EnvelopeKey*> keys, int32_t behavior);
    float shape(float c, float active, float period) override;

private:
    Core::Ref<Envelope> m_shape;
    float m_keyedPeriod = 1.0f; // the period the key times were built for
};

// A linear rise from min to max.
class SawToothFunction : public EnvelopeWave {
public:
    SawToothFunction();
};

// A linear fall from max to min.
class InvSawToothFunction : public EnvelopeWave {
public:
    InvSawToothFunction();
};

// Min to max at mid-period and back to min.
class TriangleFunction : public EnvelopeWave {
public:
    TriangleFunction();
};

// Min over the first half of the active part, max over the second.
class QuadFunction : public EnvelopeWave {
public:
    QuadFunction();
};

CORE_CREATOR(RandomFunction);
CORE_CREATOR(SinusFunction);
CORE_CREATOR(SawToothFunction);
CORE_CREATOR(InvSawToothFunction);
CORE_CREATOR(TriangleFunction);
CORE_CREATOR(QuadFunction);

} // namespace Math
