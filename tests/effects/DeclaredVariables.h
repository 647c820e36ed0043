// The parameters an effect declares, as text a table can hold: key,
// description, kind, base value and flags.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/TypeName.h"
#include "core/Variable.h"
#include "core/VariableMap.h"

namespace DeclaredVariables {

// A variable's base value as text.
inline std::string valueText(const Core::Variable& v) {
    // Writes through a stream with its default precision of six significant digits, so 0.5 reads
    // "0.5" and 1234567 held as a float reads "1.23457e+06". Floats that differ only past the
    // sixth digit give the same text.
    std::ostringstream out;
    if (auto* f = dynamic_cast<const Core::FloatVariable*>(&v))
        out << f->getValue();
    else if (auto* i = dynamic_cast<const Core::IntegerVariable*>(&v))
        out << i->getValue();
    else if (auto* s = dynamic_cast<const Core::StringVariable*>(&v))
        out << '"' << s->getValue() << '"';
    else if (auto* e = dynamic_cast<const Core::EnumVariable*>(&v))
        out << (e->getEntry() ? e->getEntry()->name : "?");
    else if (auto* v2 = dynamic_cast<const Core::Vector2Variable*>(&v))
        out << '(' << v2->getValue().x << ", " << v2->getValue().y << ')';
    else if (auto* v4 = dynamic_cast<const Core::Vector4Variable*>(&v))
        out << '(' << v4->getValue().x << ", " << v4->getValue().y << ", " << v4->getValue().z << ", "
            << v4->getValue().w << ')';
    // A variable of a kind that no branch matches comes out as empty text rather than as an error.
    return out.str();
}

// One declared parameter: flags as "A", "R" (reinitialize owner) and "C".
struct Declared {
    // declared() fills these by position, so their order here must match the braces there.
    std::string key, description, kind, value, flags;
    bool operator==(const Declared&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Declared& d) {
    return out << d.key << " \"" << d.description << "\" " << d.kind << " = " << d.value << " [" << d.flags
               << "]";
}

// Keeps the order in which the map lists its variables, so comparing the result with a table
// checks the order of declaration too.
inline std::vector<Declared> declared(const Core::VariableMap& map) {
    std::vector<Declared> result;
    for (const Core::Ref<Core::Variable>& v : map.getVariables()) {
        // The letters are appended in a fixed order: a variable with the first and last flags
        // gives "AC", one with none gives "".
        std::string flags;
        flags += v->flagA() ? "A" : "";
        flags += v->reinitializeOwner() ? "R" : "";
        flags += v->flagC() ? "C" : "";
        // The kind comes from the object's dynamic type, since the reference knows only the base
        // class.
        result.push_back(
            {v->getName(), v->getDescription(), Core::typeName(Core::dynamicType(*v)), valueText(*v), flags});
    }
    return result;
}

// The kinds as declared() names them.
inline const std::string kVector2 = "class Core::Vector2Variable", kVector4 = "class Core::Vector4Variable",
                         kFloat = "class Core::FloatVariable", kInteger = "class Core::IntegerVariable",
                         kText = "class Core::StringVariable", kChoice = "class Core::EnumVariable";

} // namespace DeclaredVariables
