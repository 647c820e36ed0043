/*
 * Checks that a function object keeps its mode through a typed-stream write and read, and that
 * combine joins a base value and a function value by mode. The first test registers its class in
 * the shared factory, writes the object, compares the bytes and reads it back.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/Factory.h"
#include "core/Function.h"
#include "tests/core/VariableSupport.h"

namespace {

using namespace std::string_literals;

using VariableSupport::ConstantFunction;
using VariableSupport::ConstantFunctionCreator;

TEST(Function, ModeLeadsTheRecordAndSurvivesARoundTrip) {
    Core::Factory::instance().registerClass<ConstantFunction>("Constant", new ConstantFunctionCreator);
    Core::Ref<ConstantFunction> f(new ConstantFunction);
    EXPECT_EQ(f->getMode(), 0);
    f->setMode(7);
    f->value = 1.0f;

    std::ostringstream out;
    Core::writeObject<Core::Function>(out, f);
    // The name and its closing zero, then mode 7 as four little-endian bytes, then 1.0f, which is
    // 0x3f800000 and so ends in 80 3f.
    EXPECT_EQ(out.str(), "Constant\0"s + "\x07\0\0\0"s + "\0\0\x80\x3f"s);

    std::istringstream in(out.str());
    Core::Ref<Core::Function> read = Core::readObject<Core::Function>(in);
    EXPECT_EQ(read->getMode(), 7);
    EXPECT_EQ(read->evaluate(0.0f), 1.0f);
}

TEST(Function, CombinationByMode) {
    struct Case {
        int32_t mode;
        float expected;
    };
    // Base value 2, function value 3; modes other than 0..2 leave the value.
    for (const Case& c :
         {Case{0, 5.0f}, Case{1, -1.0f}, Case{2, 6.0f}, Case{3, 2.0f}, Case{7, 2.0f}, Case{-1, 2.0f}})
        EXPECT_EQ(Core::Function::combine(c.mode, 2.0f, 3.0f), c.expected) << "mode " << c.mode;
    EXPECT_EQ(Core::Function::combine(Core::Function::Subtract, 1.0f, 0.25f), 0.75f);
}

} // namespace
