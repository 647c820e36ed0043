#pragma once

#include <istream>
#include <ostream>

#include "core/Streamable.h"

namespace EFX {

// When a timeline node is live, in beats: from begin (inclusive) to end
// (exclusive). An interval whose end is not after its begin holds no time, and
// no interval holds a time that is not a number.
class Interval {
public:
    Interval() = default;
    Interval(float begin, float end) : m_begin(begin), m_end(end) {}

    float getBegin() const { return m_begin; }
    void setBegin(float begin) { m_begin = begin; }
    float getEnd() const { return m_end; }
    void setEnd(float end) { m_end = end; }
    float getLength() const { return m_end - m_begin; }

    bool contains(float t) const { return m_begin <= t && t < m_end; }

    // Moves both bounds, in place or as a copy.
    Interval& operator+=(float dt) {
        m_begin += dt;
        m_end += dt;
        return *this;
    }
    Interval& operator-=(float dt) {
        m_begin -= dt;
        m_end -= dt;
        return *this;
    }
    Interval operator+(float dt) const { return Interval(*this) += dt; }
    Interval operator-(float dt) const { return Interval(*this) -= dt; }

    bool operator==(const Interval& other) const { return m_begin == other.m_begin && m_end == other.m_end; }
    bool operator!=(const Interval& other) const { return !(*this == other); }
    // Orders intervals that do not overlap: < ends before the other begins, <=
    // ends before it or where it begins; > and >= the same the other way round.
    // Overlapping intervals are neither before nor after each other.
    bool operator<(const Interval& other) const { return m_end < other.m_begin; }
    bool operator<=(const Interval& other) const { return m_end <= other.m_begin; }
    bool operator>(const Interval& other) const { return other.m_end < m_begin; }
    bool operator>=(const Interval& other) const { return other.m_end <= m_begin; }

    // Begin, then end: two raw 4-byte floats.
    void read(std::istream& in) {
        Core::readFloat(in, m_begin);
        Core::readFloat(in, m_end);
    }
    void write(std::ostream& out) const {
        Core::writeFloat(out, m_begin);
        Core::writeFloat(out, m_end);
    }

private:
    float m_begin = 0.0f;
    float m_end = 0.0f;
};

} // namespace EFX
