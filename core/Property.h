#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace Core {

// A named, typed setting stored with a resource. Its record is the name; each
// kind appends its value.
class Property : public Streamable {
public:
    explicit Property(std::string name = {}) : m_name(std::move(name)) {}

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    // A text of the record, counted in the content total while the property
    // holds it.
    std::string readText(std::istream& in) { return readString(in, m_textCharge, "property"); }

private:
    std::string m_name;
    // What the texts read hold.
    ReadCharge m_textCharge;
};

class IntegerProperty : public Property {
public:
    IntegerProperty() : Property("Integer") {}
    explicit IntegerProperty(std::string name, int32_t value = 0)
        : Property(std::move(name)), m_value(value) {}

    int32_t getValue() const { return m_value; }
    void setValue(int32_t value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_value = 0;
};

class FloatProperty : public Property {
public:
    FloatProperty() : Property("Float") {}
    explicit FloatProperty(std::string name, float value = 0.0f)
        : Property(std::move(name)), m_value(value) {}

    float getValue() const { return m_value; }
    void setValue(float value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_value = 0.0f;
};

class StringProperty : public Property {
public:
    StringProperty() : Property("String") {}
    explicit StringProperty(std::string name, std::string value = {})
        : Property(std::move(name)), m_value(std::move(value)) {}

    const std::string& getValue() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_value;
};

CORE_CREATOR(IntegerProperty);
CORE_CREATOR(FloatProperty);
CORE_CREATOR(StringProperty);

// The stored list of properties every resource begins with. Holds objects, not
// names: two properties may share a name, and a lookup takes the first.
class PropertyList : public Streamable {
public:
    using List = std::vector<Ref<Property>>;

    // Appends unless the same object is already in the list.
    void add(const Ref<Property>& property);
    void remove(const Ref<Property>& property);
    Ref<Property> find(const std::string& name) const;

    // The first property of that name when it is of kind T; empty otherwise.
    template <class T> Ref<T> findAs(const std::string& name) const { return refCast<T>(find(name)); }

    const List& getProperties() const { return m_properties; }

    // Reading replaces the whole list.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    List m_properties;
    // The properties read and their places; each holds its own texts.
    ReadCharge m_charge;
};

} // namespace Core
