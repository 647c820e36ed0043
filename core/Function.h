#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Streamable.h"

namespace Core {

// A function of time (in beats) that a variable combines with its own value.
// The mode says how; the variable does the combining.
class Function : public Streamable {
public:
    enum Mode : int32_t { Add = 0, Subtract = 1, Multiply = 2 };

    // Every kind reads and writes the mode first, then its own fields.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    virtual float evaluate(float time) = 0;

    void setMode(int32_t mode) { m_mode = mode; }
    int32_t getMode() const { return m_mode; }

    // The variable's side: value combined with f by the mode; any other mode
    // leaves the value as it is.
    static float combine(int32_t mode, float value, float f) {
        switch (mode) {
        case Add:
            return value + f;
        case Subtract:
            return value - f;
        case Multiply:
            return value * f;
        default:
            return value;
        }
    }

private:
    int32_t m_mode = Add;
};

} // namespace Core
