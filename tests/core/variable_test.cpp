/*
 * Checks how the kinds of variable evaluate into value records, how they are stored, and when
 * their setters notify an owner. Evaluation starts from a base value, which an envelope overwrites
 * when there is one, and then lets a function modify the result for the record only. Stored
 * variables hold a name, a description, three flag bytes and the value, followed, except for text,
 * by a 16-bit presence word and the objects it announces. The helpers build simple envelopes, an
 * enumeration with three entries, and a write and read cycle that must reproduce its bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "math/Envelope.h"
#include "tests/core/VariableSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using namespace Core;
using TestSupport::errorOf;
using TestSupport::f32;
using TestSupport::i32;
using TestSupport::u16;
using VariableSupport::constant;

// A two-key envelope that holds `value` at every time.
Ref<Math::Envelope> flat(float value) {
    Ref<Math::Envelope> e(new Math::Envelope);
    e->addKey(Math::makeLinearKey(value, 0));
    return e;
}

// Linear from 0 at 0 to `slope` x 10 at 10.
Ref<Math::Envelope> ramp(float slope) {
    Ref<Math::Envelope> e(new Math::Envelope);
    e->addKey(Math::makeLinearKey(0, 0));
    // With the second key at time 10, the value at a time t from 0 to 10 is slope * t; ramp(0.5f)
    // gives 1.5 at time 3.
    e->addKey(Math::makeLinearKey(slope * 10, 10));
    return e;
}

// Writes the variable with its class name, reads it back through the base class and writes the
// copy again. Equal bytes show that nothing stored was lost, including fields the calling test
// does not look at. The copy is returned for further checks.
template <class V> Ref<V> roundTrip(const Ref<V>& variable) {
    std::ostringstream out;
    writeObject<Variable>(out, variable);
    std::istringstream in(out.str());
    Ref<V> read = refCast<V>(readObject<Variable>(in));
    EXPECT_TRUE(read != nullptr);
    std::ostringstream again;
    writeObject<Variable>(again, read);
    EXPECT_EQ(again.str(), out.str());
    return read;
}

class VariableTest : public ::testing::Test {
protected:
    void SetUp() override { VariableSupport::registerAll(); }
};

TEST_F(VariableTest, RecordsStartAtTheirDefaults) {
    EXPECT_EQ(Vector4Value().get(), Math::Vector4(0, 0, 0, 1));
    EXPECT_EQ(EnumValue().getName(), "");
    EXPECT_EQ(EnumValue().get(), 0);
    FloatValue f;
    FloatVariable().evaluate(0, &f);
    EXPECT_EQ(f.get(), 0.0f);
    Vector4Value v;
    // Starts the record away from the default, so the result shows that evaluating wrote the
    // variable's own (0, 0, 0, 1) into it.
    v.set({5, 5, 5, 5});
    Vector4Variable().evaluate(0, &v);
    EXPECT_EQ(v.get(), Math::Vector4(0, 0, 0, 1));
}

TEST_F(VariableTest, FloatCombinesBaseOrEnvelopeWithTheFunction) {
    // Mode 0 adds the function's value, 1 subtracts it and 2 multiplies by it; the other modes
    // tried here leave it out. With base 2 and function 3 that gives 5, -1 and 6, or else 2. With
    // the envelope's 4 in place of the base it gives 7, 1 and 12, or else 4.
    struct Case {
        int32_t mode;
        bool envelope;
        float expected;
    };
    // Base 2 (or an envelope giving 4), function value 3.
    for (const Case& c :
         {Case{0, false, 5}, Case{1, false, -1}, Case{2, false, 6}, Case{3, false, 2}, Case{-1, false, 2},
          Case{0, true, 7}, Case{1, true, 1}, Case{2, true, 12}, Case{9, true, 4}}) {
        Ref<FloatVariable> v(new FloatVariable);
        v->setValue(2);
        if (c.envelope)
            v->setEnvelope(flat(4));
        auto function = constant(c.mode, 3);
        v->setFunction(function);
        FloatValue record;
        v->evaluate(1, &record);
        EXPECT_EQ(record.get(), c.expected) << "mode " << c.mode << (c.envelope ? " with envelope" : "");
        // Evaluated even when its mode leaves it out; never written back.
        EXPECT_EQ(function->evaluations, 1);
        // The envelope's 4 has replaced the base 2 for good, while the function's contribution
        // went to the record alone.
        EXPECT_EQ(v->getValue(), c.envelope ? 4.0f : 2.0f);
    }
}

TEST_F(VariableTest, EnvelopeValueBecomesTheBaseValue) {
    Ref<FloatVariable> v(new FloatVariable);
    v->setEnvelope(ramp(0.5f));
    v->setFunction(constant(0, 100));
    // The envelope gives 0.5 * 3 = 1.5 at time 3. The function's 100 must not reach the stored
    // value, which is also what gets written to a stream.
    v->evaluate(3, nullptr); // no record: still written back
    EXPECT_EQ(v->getValue(), 1.5f);
    Ref<FloatVariable> read = roundTrip(v);
    EXPECT_EQ(read->getValue(), 1.5f);

    Ref<Vector3Variable> vec(new Vector3Variable);
    // The third channel is absent and yields 0. At time 2 the others give 2 and 4; the function
    // then adds 7 to y in the record only, hence 11 there and 4 in the variable.
    vec->setEnvelope(Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(ramp(1), ramp(2), nullptr)));
    vec->setFunction(1, constant(0, 7));
    Vector3Value record;
    vec->evaluate(2, &record);
    EXPECT_EQ(vec->getValue(), Math::Vector3(2, 4, 0));
    EXPECT_EQ(record.get(), Math::Vector3(2, 11, 0));
}

TEST_F(VariableTest, IntegersFloorThroughASinglePrecisionWorkingValue) {
    struct Case {
        const char* what;
        float envelope; // NaN: none
        int32_t base;
        float function; // NaN: none (mode 0 otherwise)
        int32_t stored;
        int32_t evaluated;
    };
    // NaN marks an absent envelope or function. It does not compare equal even to itself, so the
    // loop has to test for it with isnan.
    const float none = std::numeric_limits<float>::quiet_NaN();
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    for (const Case& c : {
             // The envelope's value is floored before the function is applied: 3.9 becomes 3, and
             // 3 + 0.5 floors to 3, whereas 3.9 + 0.5 would have given 4. Flooring also differs
             // from truncation below zero, where -0.5 becomes -1. The integer 16777217 has no
             // exact float, so the record gets 16777216 while the stored value stays exact.
             Case{"envelope floors", 3.9f, 0, none, 3, 3},
             Case{"function added", 3.9f, 0, 0.5f, 3, 3},
             Case{"negative floors down", none, 0, -0.5f, 0, -1},
             Case{"beyond float precision", none, (1 << 24) + 1, none, (1 << 24) + 1, 1 << 24},
             // Mended: out of range and NaN saturate instead of being undefined.
             Case{"huge envelope", 1e20f, 0, none, max, max},
             Case{"huge negative envelope", -1e20f, 0, none, min, min},
             Case{"infinite function", none, 5, INFINITY, 5, max},
             Case{"function to minus infinity", none, 5, -INFINITY, 5, min},
         }) {
        Ref<IntegerVariable> v(new IntegerVariable);
        v->setValue(c.base);
        if (!std::isnan(c.envelope))
            v->setEnvelope(flat(c.envelope));
        if (!std::isnan(c.function))
            v->setFunction(constant(0, c.function));
        IntegerValue record;
        v->evaluate(1, &record);
        EXPECT_EQ(v->getValue(), c.stored) << c.what;
        EXPECT_EQ(record.get(), c.evaluated) << c.what;
    }
    // NaN from an envelope or a function gives 0.
    Ref<IntegerVariable> v(new IntegerVariable);
    // The record starts at 9 so that a result of 0 proves it was written.
    v->setEnvelope(flat(none));
    IntegerValue record;
    record.set(9);
    v->evaluate(0, &record);
    EXPECT_EQ(v->getValue(), 0);
    EXPECT_EQ(record.get(), 0);
    // The envelope has to go first, or its value would overwrite the 4 set next. The function then
    // multiplies 4 by NaN, and the NaN result is turned into 0.
    v->setEnvelope(nullptr);
    v->setValue(4);
    v->setFunction(constant(2, none));
    v->evaluate(0, &record);
    EXPECT_EQ(record.get(), 0);
}

// Entries ("a", 10), ("b", 20), ("c", 30) and a stored index.
Ref<EnumVariable> abc(int32_t index) {
    // Built by reading because the stream accepts any index, while the setters only choose entries
    // that exist. The five zero bytes are an empty name, an empty description and three flags;
    // then come the index, the entry count, the entries and a presence word announcing nothing.
    // The s suffixes keep the embedded zero bytes.
    std::istringstream in("\0\0\0\0\0"s + i32(index) + i32(3) + "a\0"s + i32(10) + "b\0"s + i32(20) + "c\0"s +
                          i32(30) + u16(0));
    Ref<EnumVariable> v(new EnumVariable);
    v->read(in);
    return v;
}

TEST_F(VariableTest, EnumerationSelectsByClampedIndex) {
    struct Case {
        int32_t index;
        float envelope; // NaN: none
        int32_t storedIndex;
        const char* name;
        int32_t value;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Clamping applies to the selection, not to what is stored: index 5 stays 5 but selects "c",
    // the last entry. An envelope value of -2.5 floors to -3, is stored as -3 and selects "a".
    for (const Case& c : {Case{1, none, 1, "b", 20}, Case{5, none, 5, "c", 30}, Case{-4, none, -4, "a", 10},
                          Case{0, -2.5f, -3, "a", 10}, Case{0, 2.99f, 2, "c", 30},
                          // Mended: saturated, not undefined (which gave the first entry).
                          Case{0, 1e20f, std::numeric_limits<int32_t>::max(), "c", 30}}) {
        Ref<EnumVariable> v = abc(c.index);
        if (!std::isnan(c.envelope))
            v->setEnvelope(flat(c.envelope));
        // An enumeration fills two kinds of record: an integer record receives the entry's value,
        // an enumeration record both its name and its value.
        IntegerValue asInt;
        v->evaluate(0, &asInt);
        EnumValue asEnum;
        v->evaluate(0, &asEnum);
        EXPECT_EQ(v->getIndex(), c.storedIndex) << c.index << " " << c.envelope;
        EXPECT_EQ(asInt.get(), c.value) << c.index << " " << c.envelope;
        EXPECT_EQ(asEnum.getName(), c.name) << c.index << " " << c.envelope;
        EXPECT_EQ(asEnum.get(), c.value) << c.index << " " << c.envelope;
    }
    Ref<EnumVariable> v = abc(0);
    v->setEnvelope(flat(std::numeric_limits<float>::quiet_NaN()));
    v->evaluate(0, nullptr);
    EXPECT_EQ(v->getIndex(), 0);
}

TEST_F(VariableTest, EnumerationIndexOutsideTheListReadsAsNoEntry) {
    // Mended: the index is only used where it selects an entry.
    for (int32_t index : {-1, 3, 1000}) {
        // Unlike evaluate, which clamps, the direct getters treat an index outside the list as no
        // entry: a null pointer and the value 0.
        Ref<EnumVariable> v = abc(index);
        EXPECT_EQ(v->getEntry(), nullptr) << index;
        EXPECT_EQ(v->getValue(), 0) << index;
    }
    EXPECT_EQ(abc(2)->getEntry()->name, "c");
    EXPECT_EQ(abc(2)->getValue(), 30);

    Ref<EnumVariable> empty(new EnumVariable);
    EXPECT_EQ(empty->getEntry(), nullptr);
    EnumValue record;
    // With no entries there is nothing to clamp to, so evaluating must leave both records as they
    // were.
    record.set("kept", 7);
    IntegerValue number;
    number.set(7);
    empty->evaluate(0, &record);
    empty->evaluate(0, &number);
    EXPECT_EQ(record.getName(), "kept");
    EXPECT_EQ(number.get(), 7);
}

TEST_F(VariableTest, EnumerationSettersAndAppendedEntries) {
    Ref<EnumVariable> v(new EnumVariable);
    v->addEntry("x", 1);
    v->addEntry("y", 2);
    v->addEntry("x", 3);
    v->setValue("x");
    EXPECT_EQ(v->getIndex(), 0); // the first of two
    // The number is matched against the entries' values, not used as an index: 3 is the value of
    // the second "x", at index 2. A name or number without a match leaves the selection alone.
    v->setValue(3);
    EXPECT_EQ(v->getIndex(), 2);
    v->setValue("nope");
    v->setValue(99);
    EXPECT_EQ(v->getIndex(), 2);

    // Reading appends the stored entries after those already there.
    std::ostringstream out;
    // The stored index is taken over as it is, without an offset for the entries already present.
    // After the read the list is x, y, x, a, b, c and index 1 selects "y", although it meant "b"
    // where it was written.
    abc(1)->write(out);
    std::istringstream in(out.str());
    v->read(in);
    ASSERT_EQ(v->getEntries().size(), 6u);
    EXPECT_EQ(v->getEntries()[3].name, "a");
    EXPECT_EQ(v->getIndex(), 1);
}

TEST_F(VariableTest, VectorComponentsCombineOneByOne) {
    EXPECT_EQ(Vector4Variable().getValue(), Math::Vector4(0, 0, 0, 1));
    Ref<Vector3Variable> v(new Vector3Variable);
    v->setValue({1, 2, 3});
    // Only y has a function, so it becomes 2 * 10 = 20 while x and z pass through. The indices 3
    // and -1 lie outside the three components and must be ignored.
    v->setFunction(1, constant(2, 10));
    v->setFunction(3, constant(2, 10)); // no such component
    v->setFunction(-1, constant(2, 10));
    EXPECT_EQ(v->getFunction(3), nullptr);
    Vector3Value record;
    v->evaluate(0, &record);
    EXPECT_EQ(record.get(), Math::Vector3(1, 20, 3));

    Ref<Vector4Variable> colour(new Vector4Variable);
    // Component 3 of a four-component variable starts at 1, so subtracting 0.25 gives 0.75.
    colour->setFunction(3, constant(1, 0.25f));
    Vector4Value rgba;
    colour->evaluate(0, &rgba);
    EXPECT_EQ(rgba.get(), Math::Vector4(0, 0, 0, 0.75f));
}

TEST_F(VariableTest, RecordOfAnotherKindIsLeftAlone) {
    FloatValue f;
    // The records hold -1 and the variables 5 or text, so a write into a record of the wrong kind
    // would show up in the checks at the end.
    f.set(-1);
    IntegerValue n;
    n.set(-1);
    Vector4Value v4;
    Ref<FloatVariable> fv(new FloatVariable);
    fv->setValue(5);
    fv->evaluate(0, &n);
    Ref<IntegerVariable> iv(new IntegerVariable);
    iv->setValue(5);
    iv->evaluate(0, &f);
    Ref<Vector3Variable> v3(new Vector3Variable);
    v3->setValue({5, 5, 5});
    v3->evaluate(0, &v4);
    Ref<StringVariable> sv(new StringVariable);
    sv->setValue("text");
    sv->evaluate(0, &f);
    abc(1)->evaluate(0, &f);
    EXPECT_EQ(f.get(), -1.0f);
    EXPECT_EQ(n.get(), -1);
    EXPECT_EQ(v4.get(), Math::Vector4());
}

TEST_F(VariableTest, TextIgnoresTime) {
    Ref<StringVariable> v(new StringVariable);
    v->setValue("scene 1");
    // Time moves are accepted but have no effect on text, so code that shifts or scales a mix of
    // variables need not single it out.
    v->shiftTime(5);
    v->scaleTime(0, 2);
    StringValue record;
    for (float t : {-100.0f, 0.0f, 1e9f}) {
        v->evaluate(t, &record);
        EXPECT_EQ(record.get(), "scene 1");
    }
}

TEST_F(VariableTest, RecordsOfEveryKind) {
    // Common part, value, presence word, then the announced objects.
    Ref<FloatVariable> f(new FloatVariable);
    f->setName("Radius");
    f->setDescription("blur radius");
    f->setFlagA(7);
    f->setReinitializeOwner(1);
    f->setFlagC(255);
    f->setValue(1.5f);
    f->setFunction(constant(1, 2));
    std::ostringstream out;
    // write stores the record without the class name, which is added by writeObject. The three
    // flags take one byte each, in the order A, reinitialize, C. In the presence word bit 1
    // announces the function, hence 2, and the function follows as its class name, mode and value.
    f->write(out);
    EXPECT_EQ(out.str(),
              "Radius\0blur radius\0\x07\x01\xff"s + f32(1.5f) + u16(2) + "Constant\0"s + i32(1) + f32(2));
    EXPECT_EQ(roundTrip(f)->flagC(), 255);

    Ref<IntegerVariable> n(new IntegerVariable);
    n->setValue(-3);
    n->setEnvelope(ramp(1));
    roundTrip(n);

    Ref<Vector2Variable> v2(new Vector2Variable);
    v2->setValue({1, 2});
    v2->setFunction(1, constant(0, 1));
    std::ostringstream vout;
    v2->write(vout);
    // In a vector, component i has its function at bit i + 1. Here only y has one, so the word is
    // 4.
    EXPECT_EQ(vout.str(), "\0\0\0\0\0"s + f32(1) + f32(2) + u16(4) + "Constant\0"s + i32(0) + f32(1));
    Ref<Vector4Variable> v4(new Vector4Variable);
    v4->setEnvelope(Ref<Math::Vector4Envelope>(new Math::Vector4Envelope));
    for (int i = 0; i < 4; ++i)
        v4->setFunction(i, constant(i, float(i)));
    // The envelope and all four functions are present, so the order in which the objects are
    // written must match the order in which they are read. The distinct modes show that function 3
    // came back in its own place.
    Ref<Vector4Variable> v4read = roundTrip(v4);
    EXPECT_EQ(v4read->getFunction(3)->getMode(), 3);

    Ref<StringVariable> s(new StringVariable);
    s->setValue("tex.png");
    EXPECT_EQ(roundTrip(s)->getValue(), "tex.png");
}

TEST_F(VariableTest, PresenceBitsAnnounceTheObjects) {
    // Bit 2 on a two-component vector: one function, for y. Undefined bits
    // announce nothing.
    std::istringstream in("\0\0\0\0\0"s + f32(1) + f32(2) + u16(0x8004) + "Constant\0"s + i32(0) + f32(5) +
                          "rest"s);
    // The word 0x8004 sets bits 2 and 15. If bit 15 were taken to announce an object, the reader
    // would run into "rest"; reading that text afterwards shows that it stopped exactly after y's
    // function.
    Ref<Vector2Variable> v(new Vector2Variable);
    v->read(in);
    EXPECT_EQ(v->getFunction(0), nullptr);
    ASSERT_TRUE(v->getFunction(1) != nullptr);
    EXPECT_EQ(Core::readString(in), "rest");

    // A clear bit keeps what the variable already has.
    Ref<FloatVariable> f(new FloatVariable);
    auto function = constant(2, 4);
    f->setFunction(function);
    std::istringstream bare("\0\0\0\0\0"s + f32(3) + u16(0));
    f->read(bare);
    EXPECT_EQ(f->getFunction(), function);
}

TEST_F(VariableTest, WrongClassInAnObjectPlaceIsAReadError) {
    // writeObject puts the class name in front, so the stream holds a well-formed Envelope in the
    // place where presence bit 1 promises a function.
    std::ostringstream envelope;
    writeObject(envelope, flat(1));
    std::istringstream in("\0\0\0\0\0"s + f32(3) + u16(2) + envelope.str());
    Ref<FloatVariable> f(new FloatVariable);
    EXPECT_EQ(errorOf([&] { f->read(in); }),
              "unable to read class Core::Function but found class Math::Envelope");
    // Bit 0 announces an envelope. An unregistered name cannot be mapped to a class, so the
    // message quotes it as it was read.
    std::istringstream unknown("\0\0\0\0\0"s + f32(3) + u16(1) + "Nope\0"s);
    EXPECT_EQ(errorOf([&] { f->read(unknown); }),
              "unable to read class Math::Envelope but found unregistered class \"Nope\"");
}

TEST_F(VariableTest, EntryCountOrTextBeyondTheDataIsAReadError) {
    // The data claims 1000 entries but holds a single one. The list must stay empty, so the count
    // is refused before the first entry is appended.
    std::istringstream entries("\0\0\0\0\0"s + i32(0) + i32(1000) + "a\0"s + i32(1));
    Ref<EnumVariable> e(new EnumVariable);
    EXPECT_EQ(errorOf([&] { e->read(entries); }), "unable to read enumeration entries");
    EXPECT_EQ(e->getEntries().size(), 0u);

    // The value lacks its terminating zero byte, so reading it runs into the end of the data.
    std::istringstream text("StringVariable\0name\0\0\0\0\0no end"s);
    EXPECT_EQ(errorOf([&] { readObject<Variable>(text); }),
              "unable to read class Core::StringVariable: unexpected end of data");
}

// A stream that cannot tell how much is left, as a gzip stream cannot.
struct OnePassBuffer : std::stringbuf {
    using std::stringbuf::stringbuf;
    // Both seek functions report failure, which makes tellg on a stream over this buffer return
    // -1. Reading in sequence still works.
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(-1); }
};

TEST_F(VariableTest, EntriesStopWhereTheDataEndsWhenItsSizeIsUnknown) {
    // The count cannot be compared with the remaining size here, so it must not be relied on. The
    // reader appends the one entry that is present, then stops with the stream in a failed state
    // instead of working through a million entries.
    OnePassBuffer buffer("\0\0\0\0\0"s + i32(0) + i32(1000000) + "a\0"s + i32(1));
    std::istream in(&buffer);
    Ref<EnumVariable> e(new EnumVariable);
    e->read(in);
    EXPECT_TRUE(in.fail());
    ASSERT_EQ(e->getEntries().size(), 1u);
    EXPECT_EQ(e->getEntries()[0].name, "a");
}

// ---- owner notification

TEST_F(VariableTest, ValueAndEnvelopeSettersReinitializeTheOwner) {
    Ref<VariableSupport::Owner> owner(new VariableSupport::Owner);
    Ref<FloatVariable> f(new FloatVariable);
    Ref<IntegerVariable> n(new IntegerVariable);
    Ref<EnumVariable> e = abc(0);
    Ref<StringVariable> s(new StringVariable);
    Ref<Vector3Variable> v(new Vector3Variable);
    owner->add("f", f, "");
    owner->add("n", n, "");
    owner->add("e", e, "");
    owner->add("s", s, "");
    owner->add("v", v, "");

    // Flag clear: nothing.
    f->setValue(1);
    // Adding the variables to the owner did not notify it either, or the list would not be empty
    // here.
    EXPECT_TRUE(owner->calls.empty());

    // The casts give the five pointers one common type, which the braced list needs.
    for (Variable* variable :
         {(Variable*)f.get(), (Variable*)n.get(), (Variable*)e.get(), (Variable*)s.get(), (Variable*)v.get()})
        variable->setReinitializeOwner(2); // any nonzero value
    // Ten setter calls follow, each of which must produce one "deinit" and one "init", in that
    // order. Setting a null envelope counts too, even on a variable that had none.
    f->setValue(2);
    f->setEnvelope(flat(1));
    n->setValue(3);
    n->setEnvelope(nullptr);
    e->setValue("b");
    e->setValue(30);
    e->setEnvelope(flat(1));
    s->setValue("x");
    v->setValue({1, 1, 1});
    v->setEnvelope(nullptr);
    EXPECT_EQ(owner->calls.size(), 2u * 10);
    for (size_t i = 0; i < owner->calls.size(); ++i)
        EXPECT_EQ(owner->calls[i], i % 2 ? "init" : "deinit");

    // Never from functions, unmatched enumeration values, reading, evaluating or time moves.
    owner->calls.clear();
    // The flags are still set, so the silence checked below comes from the operations themselves.
    // Evaluating "f" replaces its base value with the envelope's, and reading puts in new
    // variables whose nonzero flags come from the stream; neither may reinitialize the owner.
    f->setFunction(constant(0, 1));
    n->setFunction(constant(0, 1));
    v->setFunction(0, constant(0, 1));
    e->setValue("zzz");
    e->setValue(-5);
    FloatValue record;
    owner->evaluate("f", 1, &record);
    owner->shiftTime(1);
    std::ostringstream out;
    owner->write(out);
    std::istringstream in(out.str());
    owner->read(in);
    EXPECT_TRUE(owner->calls.empty());

    // Without an owner the value still changes.
    Ref<FloatVariable> loose(new FloatVariable);
    // The flag asks for a notification although there is nobody to notify, so the setter has to
    // check for an owner before calling it.
    loose->setReinitializeOwner(1);
    loose->setValue(4);
    EXPECT_EQ(loose->getValue(), 4.0f);
}

} // namespace
