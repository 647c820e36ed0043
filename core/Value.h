#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "math/Vector.h"

namespace Core {

// A record into which a variable writes its value at a time. The caller makes
// one of the kind it expects and reads it after the evaluation; a variable
// writes only into a record of its own kind.
class Value {
public:
    virtual ~Value() = default;
};

class IntegerValue final : public Value {
public:
    int32_t get() const { return m_value; }
    void set(int32_t value) { m_value = value; }

private:
    int32_t m_value = 0;
};

class FloatValue final : public Value {
public:
    float get() const { return m_value; }
    void set(float value) { m_value = value; }

private:
    float m_value = 0.0f;
};

class Vector2Value final : public Value {
public:
    const Math::Vector2& get() const { return m_value; }
    void set(const Math::Vector2& value) { m_value = value; }

private:
    Math::Vector2 m_value;
};

class Vector3Value final : public Value {
public:
    const Math::Vector3& get() const { return m_value; }
    void set(const Math::Vector3& value) { m_value = value; }

private:
    Math::Vector3 m_value;
};

// Also every RGBA colour; unwritten it reads (0, 0, 0, 1).
class Vector4Value final : public Value {
public:
    const Math::Vector4& get() const { return m_value; }
    void set(const Math::Vector4& value) { m_value = value; }

private:
    Math::Vector4 m_value;
};

class StringValue final : public Value {
public:
    const std::string& get() const { return m_value; }
    void set(const std::string& value) { m_value = value; }

private:
    std::string m_value;
};

// The selected entry of an enumeration: its name and its value.
class EnumValue final : public Value {
public:
    int32_t get() const { return m_value; }
    const std::string& getName() const { return m_name; }
    void set(const std::string& name, int32_t value) {
        m_name = name;
        m_value = value;
    }

private:
    std::string m_name;
    int32_t m_value = 0;
};

// The record as kind T, or null when it is null or of another kind. The kinds
// are final, so the test is one type comparison.
template <class T> T* valueAs(Value* value) {
    return value && typeid(*value) == typeid(T) ? static_cast<T*>(value) : nullptr;
}

} // namespace Core
