// Timeline nodes for the tests: a blending effect and a bare node that note
// what the traversals and hooks ask of them, and a named node of another
// kind.
#pragma once

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Node.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "effects/Classes.h"
#include "effects/Effect.h"
#include "effects/Node.h"
#include "math/Classes.h"

namespace TimelineSupport {

using Journal = std::vector<std::string>;

inline Journal& journal() {
    static Journal j;
    return j;
}

// Counts live instances, so tests see whether a tree was freed.
struct Alive {
    static inline int count = 0;
    Alive() { ++count; }
    Alive(const Alive&) = delete;
    ~Alive() { --count; }
};

// A timeline node without variables: the bare stored record.
struct Bare : EFX::Node, Alive {
    Bare() = default;
    Bare(const std::string& name, float begin, float end) {
        setName(name);
        setInterval(EFX::Interval(begin, end));
    }
    void initialize() override { journal().push_back("init " + getName()); }
    void deinitialize() override { journal().push_back("deinit " + getName()); }
    void onUpdate(float) override { journal().push_back("update " + getName()); }
    void onDraw(Rend::Renderer*, float) override { journal().push_back("draw " + getName()); }
};
CORE_CREATOR(Bare);

// An effect whose initialize copies "DrawMode", as blending effects do.
struct Probe : EFX::Effect, Alive {
    void initialize() override {
        copyDrawMode();
        journal().push_back("init " + getName() + " mode " + std::to_string(getDrawMode()));
    }
    void deinitialize() override { journal().push_back("deinit " + getName()); }
};
CORE_CREATOR(Probe);

// A node of the core tree that is no timeline node.
struct Plain : Core::Node {
    void initialize() override {}
    void deinitialize() override {}
};
CORE_CREATOR(Plain);

// Sets a parameter through its setter, as an editor would: a flagged one re-runs
// the effect's hooks.
template <class V, class T> void set(Core::VariableMap& effect, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(effect.findVariable(key));
    ASSERT_NE(variable, nullptr) << key;
    variable->setValue(value);
}

// The classes a track's records need, and the test classes.
inline void registerAll() {
    Core::registerClasses();
    Math::registerClasses();
    EFX::registerClasses();
    Core::Factory& factory = Core::Factory::instance();
    factory.registerClass<Bare>("Bare", new BareCreator);
    factory.registerClass<Probe>("Probe", new ProbeCreator);
    factory.registerClass<Plain>("Plain", new PlainCreator);
}

} // namespace TimelineSupport
