#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/Log.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "core/TypeName.h"

namespace Core {

// Makes default instances of one registered class.
class Creator : public Countable {
public:
    virtual Ref<Streamable> create() const = 0;
    // The size of the class's objects themselves; 0 where unknown.
    virtual size_t objectSize() const { return 0; }

    // What one object made by this creator holds on the heap, itself and what
    // its constructor makes (its variables, lists): measured on one object
    // made when the class is registered, at least objectSize(). Stored lists of typed
    // objects charge their elements by it, since their base class's size
    // tells far less than a node or controller holds.
    int64_t footprint() const { return m_footprint > 0 ? m_footprint : int64_t(objectSize()); }

private:
    friend class Factory;
    mutable int64_t m_footprint = 0;
};

template <class T> class TypedCreator : public Creator {
public:
    Ref<Streamable> create() const override { return Ref<Streamable>(new T()); }
    size_t objectSize() const override { return sizeof(T); }
};

// Declares the creator of a class, named after it: CORE_CREATOR(FloatProperty)
// declares FloatPropertyCreator.
#define CORE_CREATOR(Class)                                                                                  \
    class Class##Creator : public ::Core::TypedCreator<Class> {}

// Deepest nesting of typed objects inside one another that a read accepts, so
// that no stored data can exhaust the stack.
inline constexpr int kMaxObjectNesting = 1000;

// The process-wide class registry: registered class name to creator, class type
// to registered name.
class Factory {
public:
    static Factory& instance();
    static Factory* existingInstance();
    // Destroys the factory with its creators, then the log.
    static void destroyInstance();

    // Replaces earlier entries for the same type or name.
    void registerClass(const std::type_info& type, const std::string& name, const Ref<Creator>& creator);
    template <class T> void registerClass(const std::string& name, const Ref<Creator>& creator) {
        registerClass(typeid(T), name, creator);
    }

    Ref<Streamable> create(const std::string& name) const;
    Ref<Streamable> create(const std::type_info& type) const;
    Ref<Creator> findCreator(const std::string& name) const;
    Ref<Creator> findCreator(const std::type_info& type) const;
    // The registered name of a type; empty when the type is not registered.
    std::string findClassName(const std::type_info& type) const;
    // Every registered class name, sorted.
    std::vector<std::string> classNames() const;
    // What an object of the object's class holds (Creator::footprint); its
    // static size where the class is not registered.
    int64_t footprint(const Streamable& object, size_t staticSize) const;

    // One typed object: its class name, then its record. Empty when the class is
    // not registered (the record stays unread); className receives the name read.
    // made, where given, sees the object once made and before its record is
    // read: a list that charges its elements by their class claims their
    // charge there, before what the element itself builds.
    using Made = std::function<void(const Streamable&)>;
    Ref<Streamable> readObject(std::istream& in, std::string* className = nullptr, const Made& made = {});
    // Throws when the object is empty or its class is not registered, before
    // anything is written.
    void writeObject(std::ostream& out, const Ref<Streamable>& object);

private:
    Factory() = default;

    std::unordered_map<std::type_index, std::string> m_classNames;
    std::unordered_map<std::string, Ref<Creator>> m_creators;
    int m_readDepth = 0;
};

// The most-derived class of an object (a plain function, so that typeid never
// sees an expression with side effects such as Ref's operator*).
inline const std::type_info& dynamicType(const Streamable& object) {
    return typeid(object);
}

// Registers the classes of namespace Core, then opens the log.
void registerClasses();

// Longest stored name (a class name, a resource's name), in characters once
// escaped, that an error text shows.
inline constexpr size_t kMaxShownClassName = 64;

// A name read from stored data as an error text shows it, in quotes. A damaged
// stream's name can be any bytes of any length: bytes outside printable ASCII,
// the backslash and the quote show as \xNN, and a name longer than
// kMaxShownClassName characters is cut there and followed by "...".
std::string shownName(std::string_view name);

// What a typed read found instead of the class it expected: the object's type
// name, or for a name nothing is registered under, "unregistered class " and
// that name as shownName shows it.
std::string foundClassText(const Streamable* object, const std::string& className);

// Reads one typed object of class T or a subclass; throws "unable to read ..."
// otherwise. Logs T's type name after the object's record was read.
template <class T> Ref<T> readObject(std::istream& in, const Factory::Made& made = {}) {
    std::string className;
    Ref<Streamable> object = Factory::instance().readObject(in, &className, made);
    Ref<T> result(dynamic_cast<T*>(object.get()));
    if (!result)
        throw std::runtime_error("unable to read " + typeName<T>() + " but found " +
                                 foundClassText(object.get(), className));
    Log::instance().write(typeName<T>());
    return result;
}

// Writes one typed object, logging T's type name first.
template <class T> void writeObject(std::ostream& out, const Ref<T>& object) {
    Log::instance().write(typeName<T>());
    Factory::instance().writeObject(out, Ref<Streamable>(object.get()));
}

} // namespace Core
