#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Core {

// Base of every shared object: an intrusive reference count that starts at 0,
// so an object belongs to nobody until a Ref takes it.
class Countable {
public:
    Countable() = default;
    // A copy is a new object with holders of its own.
    Countable(const Countable&) {}
    Countable& operator=(const Countable&) { return *this; }
    virtual ~Countable() = default;

    int addRef() { return ++m_refCount; }
    int release() {
        const int count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    int getRefCount() const { return m_refCount; }

private:
    int m_refCount = 0;
};

// Intrusive smart pointer. Assignment takes the new reference before it lets go
// of the old one, and the pointer is cleared before the release: releasing may
// free the object that holds the source (n = n->getChildren()[0]) or run
// destructors that look back at this Ref.
template <class T> class Ref {
public:
    using element_type = T;

    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : m_ptr(p) {
        if (m_ptr)
            m_ptr->addRef();
    }
    Ref(const Ref& other) : Ref(other.m_ptr) {}
    Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}
    ~Ref() { reset(); }

    Ref& operator=(const Ref& other) {
        if (this != &other)
            assign(other.m_ptr);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }
    Ref& operator=(T* p) {
        assign(p);
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref& operator=(const Ref<U>& other) {
        assign(static_cast<T*>(other.get()));
        return *this;
    }

    void reset() {
        if (T* old = std::exchange(m_ptr, nullptr))
            old->release();
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator!() const { return m_ptr == nullptr; }

    bool operator==(const T* p) const { return m_ptr == p; }
    bool operator!=(const T* p) const { return m_ptr != p; }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }
    template <class U> bool operator==(const Ref<U>& other) const { return m_ptr == other.get(); }
    template <class U> bool operator!=(const Ref<U>& other) const { return m_ptr != other.get(); }

private:
    void assign(T* p) {
        if (p)
            p->addRef();
        T* old = std::exchange(m_ptr, p);
        if (old)
            old->release();
    }

    T* m_ptr = nullptr;
};

// Down-cast that tests the object's class; empty when it is not a T.
template <class T, class U> Ref<T> refCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}
// The same for a plain pointer to an object that something already holds (a
// node found in a tree that the caller holds).
template <class T, class U> Ref<T> refCast(U* p) {
    return Ref<T>(dynamic_cast<T*>(p));
}

} // namespace Core
