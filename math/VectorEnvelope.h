#pragma once

#include <array>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "math/Envelope.h"
#include "math/Vector.h"

namespace Math {

// N independent envelopes, one per vector component, evaluated together. A
// channel is never empty; channels may be shared with other owners.
template <class Self, int N, class Vec> class VectorEnvelope : public Core::Streamable {
public:
    static constexpr int kChannels = N;

    VectorEnvelope() {
        for (auto& channel : m_channels)
            channel = new Envelope;
    }

    // The channels as typed envelopes, in component order. A channel read
    // before a failure stays assigned.
    void read(std::istream& in) override {
        for (auto& channel : m_channels)
            channel = Core::readObject<Envelope>(in);
    }
    void write(std::ostream& out) const override {
        for (const auto& channel : m_channels)
            Core::writeObject(out, channel);
    }

    Core::Ref<Self> clone() const {
        Core::Ref<Self> copy(new Self);
        for (int i = 0; i < N; ++i)
            copy->m_channels[i] = m_channels[i]->clone();
        return copy;
    }

    Vec evaluate(float time) const {
        Vec v;
        for (int i = 0; i < N; ++i)
            v[i] = m_channels[i]->evaluate(time);
        return v;
    }

    // Creates the key on every channel; returns the last channel's key.
    EnvelopeKey* createKey(float time) {
        EnvelopeKey* key = nullptr;
        for (auto& channel : m_channels)
            key = channel->createKey(time);
        return key;
    }
    void addValue(float time, const Vec& delta, bool create, float tolerance) {
        for (int i = 0; i < N; ++i)
            m_channels[i]->addValue(time, delta[i], create, tolerance);
    }
    void removeKeyAt(float time, float tolerance) {
        for (auto& channel : m_channels)
            channel->removeKeyAt(time, tolerance);
    }
    void shiftTime(float dt) {
        for (auto& channel : m_channels)
            channel->shiftTime(dt);
    }
    // Each channel scales about the origin from its own first key.
    void scaleTime(float origin, float factor) {
        for (auto& channel : m_channels)
            channel->scaleTime(origin, factor);
    }

    // Component index 0..N-1; other indices read as empty and set nothing.
    Core::Ref<Envelope> getChannel(int i) const { return i >= 0 && i < N ? m_channels[i] : nullptr; }
    void setChannel(int i, const Core::Ref<Envelope>& channel) {
        if (i >= 0 && i < N)
            m_channels[i] = channel ? channel : Core::Ref<Envelope>(new Envelope);
    }

protected:
    std::array<Core::Ref<Envelope>, N> m_channels;
};

class Vector2Envelope : public VectorEnvelope<Vector2Envelope, 2, Vector2> {
public:
    Vector2Envelope() = default;
    Vector2Envelope(const Core::Ref<Envelope>& x, const Core::Ref<Envelope>& y) {
        setChannel(0, x);
        setChannel(1, y);
    }
};

class Vector3Envelope : public VectorEnvelope<Vector3Envelope, 3, Vector3> {
public:
    Vector3Envelope() = default;
    Vector3Envelope(const Core::Ref<Envelope>& x, const Core::Ref<Envelope>& y,
                    const Core::Ref<Envelope>& z) {
        setChannel(0, x);
        setChannel(1, y);
        setChannel(2, z);
    }
};

// Evaluates from the default (0, 0, 0, 1) with all four components overwritten.
class Vector4Envelope : public VectorEnvelope<Vector4Envelope, 4, Vector4> {
public:
    Vector4Envelope() = default;
    Vector4Envelope(const Core::Ref<Envelope>& x, const Core::Ref<Envelope>& y, const Core::Ref<Envelope>& z,
                    const Core::Ref<Envelope>& w) {
        setChannel(0, x);
        setChannel(1, y);
        setChannel(2, z);
        setChannel(3, w);
    }
};

CORE_CREATOR(Vector2Envelope);
CORE_CREATOR(Vector3Envelope);
CORE_CREATOR(Vector4Envelope);

} // namespace Math
