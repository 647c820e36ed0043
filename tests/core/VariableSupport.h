/*
 * Gives tests a function whose result is known beforehand and a node that holds variables and logs
 * its lifecycle calls. Registration adds the function to the factory under a name, while the small
 * helper builds one directly, without the factory.
 */
#pragma once

#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/Node.h"
#include "core/VariableMap.h"
#include "math/Classes.h"

namespace VariableSupport {

// A function with a fixed value that counts its evaluations; the real kinds
// live elsewhere.
struct ConstantFunction : Core::Function {
    float value = 0;
    int evaluations = 0;
    ConstantFunction() = default;
    ConstantFunction(int32_t mode, float v) : value(v) { setMode(mode); }
    // The base part comes first, then the value, in the order write() puts them; change both
    // together.
    void read(std::istream& in) override {
        Function::read(in);
        Core::readFloat(in, value);
    }
    void write(std::ostream& out) const override {
        Function::write(out);
        Core::writeFloat(out, value);
    }
    // The result never varies with the argument, so only the count shows whether a call took
    // place.
    float evaluate(float) override {
        ++evaluations;
        return value;
    }
};
CORE_CREATOR(ConstantFunction);

inline Core::Ref<ConstantFunction> constant(int32_t mode, float value) {
    return Core::Ref<ConstantFunction>(new ConstantFunction(mode, value));
}

// A timeline-like node: it is its own variables' owner and records its hooks.
struct Owner : Core::Node, Core::VariableMap {
    std::vector<std::string> calls;
    Owner() { setOwner(this); }
    void initialize() override { calls.push_back("init"); }
    void deinitialize() override { calls.push_back("deinit"); }
    // Like write(), this handles the map's part alone; nothing of the Node base passes through the
    // stream.
    void read(std::istream& in) override { VariableMap::read(in); }
    void write(std::ostream& out) const override { VariableMap::write(out); }
};

inline void registerAll() {
    Core::registerClasses();
    Math::registerClasses();
    Core::Factory::instance().registerClass<ConstantFunction>("Constant", new ConstantFunctionCreator);
}

} // namespace VariableSupport
