#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "core/Value.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"

namespace Core {

class Node;

// One named, animatable parameter of a controller or an effect: a base value
// that an envelope may replace over time and functions may combine with,
// evaluated at a time into a value record of the kind's own class.
class Variable : public Streamable {
public:
    // The common record: name, description and the three flag bytes. Each kind
    // reads and writes it first, then its own fields.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Computes the value at the time and writes it into the record when the
    // record is of the kind's class; a null record or another kind gets nothing,
    // but the envelope's value still becomes the base value.
    virtual void evaluate(float time, Value* value) = 0;
    // Moves or stretches the envelope, when there is one.
    virtual void shiftTime(float dt) = 0;
    virtual void scaleTime(float origin, float factor) = 0;

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setDescription(const std::string& text) { m_description = text; }
    const std::string& getDescription() const { return m_description; }
    // Flags A and C are only kept and stored.
    void setFlagA(uint8_t flag) { m_flagA = flag; }
    uint8_t flagA() const { return m_flagA; }
    void setReinitializeOwner(uint8_t flag) { m_reinitializeOwner = flag; }
    uint8_t reinitializeOwner() const { return m_reinitializeOwner; }
    void setFlagC(uint8_t flag) { m_flagC = flag; }
    uint8_t flagC() const { return m_flagC; }

    // The node whose parameter this is: a plain link set by the map that holds
    // the variable, cleared when the map lets the variable go.
    void setOwner(Node* owner) { m_owner = owner; }
    Node* getOwner() const { return m_owner; }
    // With an owner and the reinitialize-owner flag set: the owner's
    // deinitialize, then its initialize. Value and envelope setters call it.
    void notifyOwner();

protected:
    // A text of the record, counted in the content total while the variable
    // holds it.
    std::string readText(std::istream& in) { return readString(in, m_readCharge, "variable"); }
    // Optional objects follow a 16-bit presence word: a set bit announces one
    // typed object, in bit order. The object counts with the variable.
    template <class T> void readIfPresent(std::istream& in, uint16_t presence, int bit, Ref<T>& place) {
        if (presence & (1u << bit))
            place = readObject<T>(in, [this](const Streamable& made) { chargeObject(made, sizeof(T)); });
    }
    template <class T> static void writeIfPresent(std::ostream& out, const Ref<T>& object) {
        if (object)
            writeObject(out, object);
    }
    static uint16_t presenceBit(bool present, int bit) { return present ? uint16_t(1u << bit) : 0; }

private:
    void chargeObject(const Streamable& made, size_t staticSize);

    Node* m_owner = nullptr;
    std::string m_name;
    std::string m_description;
    // What the texts and objects read hold; a new read starts it again.
    ReadCharge m_readCharge;
    uint8_t m_flagA = 0;
    uint8_t m_reinitializeOwner = 0;
    uint8_t m_flagC = 0;
};

// The float, integer and enumeration kinds: one optional envelope that replaces
// the base value, one optional function combined with it.
class AnimatedVariable : public Variable {
public:
    // Notifies the owner; may be set empty.
    void setEnvelope(const Ref<Math::Envelope>& envelope);
    const Ref<Math::Envelope>& getEnvelope() const { return m_envelope; }
    // Never notifies.
    void setFunction(const Ref<Function>& function) { m_function = function; }
    const Ref<Function>& getFunction() const { return m_function; }

    void shiftTime(float dt) override;
    void scaleTime(float origin, float factor) override;

protected:
    // The presence word and the announced envelope (bit 0) and function (bit 1).
    void readAnimation(std::istream& in);
    void writeAnimation(std::ostream& out) const;
    // The working value combined with the function's value at the time. The
    // function is evaluated even when its mode keeps it out of the value:
    // functions with state advance on every evaluation.
    float applyFunction(float time, float working) const;

    Ref<Math::Envelope> m_envelope;
    Ref<Function> m_function;
};

class FloatVariable final : public AnimatedVariable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Into a FloatValue.
    void evaluate(float time, Value* value) override;

    void setValue(float value);
    float getValue() const { return m_value; }

private:
    float m_value = 0.0f;
};

class IntegerVariable final : public AnimatedVariable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Into an IntegerValue: the floor of the working value. Conversions from
    // float saturate at the integer's range, NaN giving 0.
    void evaluate(float time, Value* value) override;

    void setValue(int32_t value);
    int32_t getValue() const { return m_value; }

private:
    int32_t m_value = 0;
};

// A choice from a named list, selected by position.
class EnumVariable final : public AnimatedVariable {
public:
    struct Entry {
        std::string name;
        int32_t value = 0;
    };

    // Stored entries are appended to those already in the list.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Into an IntegerValue (the entry's value) or an EnumValue (its name and
    // value), selecting the entry at the floor of the working value, clamped
    // into the list. An empty list writes nothing.
    void evaluate(float time, Value* value) override;

    void addEntry(const std::string& name, int32_t value) { m_entries.push_back({name, value}); }
    // Select the first entry of that name or value and notify; nothing happens
    // when no entry matches.
    void setValue(const std::string& name);
    void setValue(int32_t value);
    // The entry at the index; null when the index lies outside the list.
    const Entry* getEntry() const;
    // The value of the entry at the index; 0 when there is none.
    int32_t getValue() const;
    int32_t getIndex() const { return m_index; }
    const std::vector<Entry>& getEntries() const { return m_entries; }

private:
    void select(size_t position);

    std::vector<Entry> m_entries;
    // What the entries read hold; entries read join those held, and so does
    // their charge.
    ReadCharge m_charge;
    int32_t m_index = 0;
};

// A text: names of textures, fonts, scenes and programs. Never animates.
class StringVariable final : public Variable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Into a StringValue, whatever the time.
    void evaluate(float time, Value* value) override;
    void shiftTime(float) override {}
    void scaleTime(float, float) override {}

    void setValue(const std::string& value);
    const std::string& getValue() const { return m_value; }

private:
    std::string m_value;
};

// N components animated as a whole by a vector envelope and one by one by up
// to one function each.
template <int N, class Vec, class VecEnvelope, class VecValue> class VectorVariable : public Variable {
public:
    static constexpr int kComponents = N;

    void read(std::istream& in) override {
        Variable::read(in);
        for (int i = 0; i < N; ++i) {
            float component = m_value[i];
            readFloat(in, component);
            m_value[i] = component;
        }
        uint16_t presence = 0;
        readUInt16(in, presence);
        readIfPresent(in, presence, 0, m_envelope);
        for (int i = 0; i < N; ++i)
            readIfPresent(in, presence, 1 + i, m_functions[i]);
    }
    void write(std::ostream& out) const override {
        Variable::write(out);
        for (int i = 0; i < N; ++i)
            writeFloat(out, m_value[i]);
        uint16_t presence = presenceBit(bool(m_envelope), 0);
        for (int i = 0; i < N; ++i)
            presence |= presenceBit(bool(m_functions[i]), 1 + i);
        writeUInt16(out, presence);
        writeIfPresent(out, m_envelope);
        for (const auto& function : m_functions)
            writeIfPresent(out, function);
    }
    void evaluate(float time, Value* value) override {
        if (m_envelope)
            m_value = m_envelope->evaluate(time);
        Vec working = m_value;
        for (int i = 0; i < N; ++i)
            if (Function* function = m_functions[i].get()) {
                const float f = function->evaluate(time);
                working[i] = Function::combine(function->getMode(), working[i], f);
            }
        if (VecValue* record = valueAs<VecValue>(value))
            record->set(working);
    }
    void shiftTime(float dt) override {
        if (m_envelope)
            m_envelope->shiftTime(dt);
    }
    void scaleTime(float origin, float factor) override {
        if (m_envelope)
            m_envelope->scaleTime(origin, factor);
    }

    void setValue(const Vec& value) {
        m_value = value;
        notifyOwner();
    }
    const Vec& getValue() const { return m_value; }
    void setEnvelope(const Ref<VecEnvelope>& envelope) {
        m_envelope = envelope;
        notifyOwner();
    }
    const Ref<VecEnvelope>& getEnvelope() const { return m_envelope; }
    // Component 0..N-1; other indices set nothing and read empty.
    void setFunction(int component, const Ref<Function>& function) {
        if (component >= 0 && component < N)
            m_functions[component] = function;
    }
    Ref<Function> getFunction(int component) const {
        return component >= 0 && component < N ? m_functions[component] : Ref<Function>();
    }

private:
    Vec m_value;
    Ref<VecEnvelope> m_envelope;
    std::array<Ref<Function>, N> m_functions;
};

class Vector2Variable final : public VectorVariable<2, Math::Vector2, Math::Vector2Envelope, Vector2Value> {};
class Vector3Variable final : public VectorVariable<3, Math::Vector3, Math::Vector3Envelope, Vector3Value> {};
class Vector4Variable final : public VectorVariable<4, Math::Vector4, Math::Vector4Envelope, Vector4Value> {};

CORE_CREATOR(FloatVariable);
CORE_CREATOR(IntegerVariable);
CORE_CREATOR(EnumVariable);
CORE_CREATOR(StringVariable);
CORE_CREATOR(Vector2Variable);
CORE_CREATOR(Vector3Variable);
CORE_CREATOR(Vector4Variable);

} // namespace Core
