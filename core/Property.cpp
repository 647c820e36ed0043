/*
 * Stores named settings as binary records and keeps them in an ordered list. A record is the name,
 * then the value of its kind, so each derived read and write calls the base one first, and both
 * must keep the same field order.
 */
#include "core/Property.h"

#include <algorithm>

namespace Core {

namespace {

// The smallest stored property: a one-letter class name and its zero byte, and
// an empty name.
constexpr uint64_t kMinPropertyBytes = 2 + 1;

} // namespace

void Property::read(std::istream& in) {
    m_textCharge.restart();
    m_name = readText(in);
}

void Property::write(std::ostream& out) const {
    writeString(out, m_name);
}

void IntegerProperty::read(std::istream& in) {
    Property::read(in);
    readInt32(in, m_value);
}

void IntegerProperty::write(std::ostream& out) const {
    Property::write(out);
    writeInt32(out, m_value);
}

void FloatProperty::read(std::istream& in) {
    Property::read(in);
    readFloat(in, m_value);
}

void FloatProperty::write(std::ostream& out) const {
    Property::write(out);
    writeFloat(out, m_value);
}

void StringProperty::read(std::istream& in) {
    // Must come first: it restarts the text charge, to which the value's text is then added.
    Property::read(in);
    m_value = readText(in);
}

void StringProperty::write(std::ostream& out) const {
    Property::write(out);
    writeString(out, m_value);
}

// Empty references are dropped here because find() dereferences each entry.
void PropertyList::add(const Ref<Property>& property) {
    if (property && std::find(m_properties.begin(), m_properties.end(), property) == m_properties.end())
        m_properties.push_back(property);
}

void PropertyList::remove(const Ref<Property>& property) {
    const auto it = std::find(m_properties.begin(), m_properties.end(), property);
    if (it != m_properties.end())
        m_properties.erase(it);
}

Ref<Property> PropertyList::find(const std::string& name) const {
    for (const Ref<Property>& property : m_properties)
        if (property->getName() == name)
            return property;
    return Ref<Property>();
}

void PropertyList::read(std::istream& in) {
    // Cleared before reading, so a read that throws midway leaves the entries read so far, not the
    // old list.
    m_properties = {};
    m_charge.restart();
    CountedRead items(in, readCount(in), kMinPropertyBytes, m_charge, "property list");
    // A freshly read property cannot be in the list yet: no search of the list.
    while (items.next()) {
        items.room(m_properties);
        m_properties.push_back(items.readTyped<Property>(in));
    }
}

// Keeps list order, so when names repeat, find() picks the same property after reading back.
void PropertyList::write(std::ostream& out) const {
    writeUInt32(out, static_cast<uint32_t>(m_properties.size()));
    for (const Ref<Property>& property : m_properties)
        writeObject(out, property);
}

} // namespace Core
