/*
 * Checks that a map of named variables keeps its entries, their order and their owner links
 * through adding, replacing, removing, reading and writing. The tests act on an Effect, which is
 * itself a map filled with five variables, or on a plain VariableMap. A written map is a 32-bit
 * count followed by one class name and record per variable; bytesOf yields that text, and
 * comparing two such texts stands in for comparing two maps. Reading creates objects by class
 * name, so the fixture registers the classes before a test runs.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/support/CollidingNames.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "math/Envelope.h"
#include "tests/core/VariableSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using namespace Core;
using TestSupport::errorOf;
using VariableSupport::Owner;

// An effect-like owner with five parameters of its own.
struct Effect : Owner {
    // The order of these calls matters to the tests: a map writes its variables in the order their
    // names were first added, so the first record of a written Effect is the FloatVariable
    // "Radius".
    Effect() {
        add("Radius", new FloatVariable, "blur radius (in pixels)");
        add("Count", new IntegerVariable, "count");
        add("Texture", new StringVariable, "texture name");
        add("Offset", new Vector2Variable, "offset");
        add("Colour", new Vector4Variable, "colour");
        get("Radius")->setFlagA(1);
        get("Texture")->setReinitializeOwner(1);
        // A fresh FloatVariable evaluates to 0, so 4 lets a test tell a real lookup of "Radius"
        // from an untouched record.
        static_cast<FloatVariable*>(get("Radius").get())->setValue(4);
    }
};

std::string bytesOf(const VariableMap& map) {
    std::ostringstream out;
    map.write(out);
    return out.str();
}

class VariableMapTest : public ::testing::Test {
protected:
    void SetUp() override { VariableSupport::registerAll(); }
};

TEST_F(VariableMapTest, RegisteredNames) {
    Factory& f = Factory::instance();
    // Checks both directions of the registration: the name must create an object of exactly this
    // type, and the type must lead back to the same name. Through a reference to a polymorphic
    // class, typeid gives the dynamic type, so a derived or unrelated class would not pass.
    auto is = [&](const char* name, const std::type_info& type) {
        const Ref<Streamable> object = f.create(name);
        if (!object)
            return false;
        const Streamable& made = *object;
        return typeid(made) == type && f.findClassName(type) == name;
    };
    EXPECT_TRUE(is("StringVariable", typeid(StringVariable)));
    EXPECT_TRUE(is("IntegerVariable", typeid(IntegerVariable)));
    EXPECT_TRUE(is("EnumVariable", typeid(EnumVariable)));
    EXPECT_TRUE(is("FloatVariable", typeid(FloatVariable)));
    EXPECT_TRUE(is("Vector2Variable", typeid(Vector2Variable)));
    EXPECT_TRUE(is("Vector3Variable", typeid(Vector3Variable)));
    EXPECT_TRUE(is("Vector4Variable", typeid(Vector4Variable)));
    EXPECT_TRUE(is("VariableMap", typeid(VariableMap)));
}

TEST_F(VariableMapTest, EvaluatesByNameAndLeavesTheRecordForAbsentNames) {
    Ref<Effect> effect(new Effect);
    FloatValue fresh;
    effect->evaluate("Nothing", 0, &fresh);
    EXPECT_EQ(fresh.get(), 0.0f);
    // The second lookup misses, so the record must still hold the 4 from the first. If a miss
    // reset the record, 0 would show here.
    FloatValue reused;
    effect->evaluate("Radius", 0, &reused);
    effect->evaluate("radius", 0, &reused); // exact names only
    EXPECT_EQ(reused.get(), 4.0f);
    EXPECT_EQ(effect->get("Nothing"), nullptr);
    EXPECT_EQ(effect->get("Count")->getDescription(), "count");
}

TEST_F(VariableMapTest, RoundTripOfEveryKind) {
    Ref<Effect> effect(new Effect);
    // Adds a sixth variable, of a kind the effect lacks. "add" stands at index 1 but has the value
    // 5, so the index and the value cannot be mistaken for one another.
    Ref<EnumVariable> mode(new EnumVariable);
    mode->addEntry("src over", 0);
    mode->addEntry("add", 5);
    mode->setValue("add");
    effect->add("DrawMode", mode, "draw mode");
    Ref<Math::Envelope> env(new Math::Envelope);
    // Keys are given as value, then time: 1 at time 0 and 3 at time 2. Halfway, at time 1, the
    // linear envelope gives 2, which is what the copy's "Count" must yield further down.
    env->addKey(Math::makeLinearKey(1, 0));
    env->addKey(Math::makeLinearKey(3, 2));
    static_cast<IntegerVariable*>(effect->get("Count").get())->setEnvelope(env);
    static_cast<Vector4Variable*>(effect->get("Colour").get())
        ->setFunction(2, VariableSupport::constant(2, 0.5f));

    const std::string bytes = bytesOf(*effect);
    // Reads into an empty map rather than another Effect, so whatever the copy holds must have
    // come from the stream.
    Ref<VariableMap> read(new VariableMap);
    std::istringstream in(bytes);
    read->read(in);
    EXPECT_EQ(read->size(), 6u);
    EXPECT_EQ(bytesOf(*read), bytes);
    // In the order the names were first added.
    EXPECT_EQ(bytes.substr(0, 4), TestSupport::i32(6));
    // The count fills bytes 0 to 3. The class name follows as 13 letters and its terminator, 14
    // bytes in all; the s suffix keeps that final zero byte in the expected string.
    EXPECT_EQ(bytes.substr(4, 14), "FloatVariable\0"s);

    IntegerValue count;
    read->evaluate("Count", 1, &count);
    EXPECT_EQ(count.get(), 2);
    EnumValue drawMode;
    read->evaluate("DrawMode", 0, &drawMode);
    EXPECT_EQ(drawMode.getName(), "add");
    EXPECT_EQ(read->get("Radius")->flagA(), 1);
}

TEST_F(VariableMapTest, ReadingReplacesStoredNamesAndKeepsTheRest) {
    // Both stored names also exist in the effect, so reading replaces two entries and adds none:
    // the size stays 5.
    VariableMap stored;
    Ref<IntegerVariable> radius(new IntegerVariable); // another kind than the effect's
    radius->setValue(9);
    stored.add("Radius", radius, "stored");
    Ref<StringVariable> texture(new StringVariable);
    texture->setValue("a.png");
    stored.add("Texture", texture, "stored");

    Ref<Effect> effect(new Effect);
    // Kept to compare identity afterwards: "Count" is not in the stream, so the very same object
    // must remain, with its owner and description.
    const Ref<Variable> count = effect->get("Count");
    std::istringstream in(bytesOf(stored));
    effect->read(in);

    EXPECT_EQ(effect->size(), 5u);
    EXPECT_EQ(effect->get("Count"), count);
    EXPECT_EQ(count->getOwner(), effect.get());
    EXPECT_EQ(count->getDescription(), "count");
    IntegerValue r;
    effect->evaluate("Radius", 0, &r);
    EXPECT_EQ(r.get(), 9);
    EXPECT_EQ(effect->get("Radius")->getDescription(), "stored");
    EXPECT_EQ(effect->get("Radius")->flagA(), 0); // flags come from the stream
    EXPECT_EQ(effect->get("Texture")->getOwner(), effect.get());
}

TEST_F(VariableMapTest, AddReplaceAndRemove) {
    Ref<Effect> effect(new Effect);
    // This reference keeps the replaced variable alive, so its cleared owner link can still be
    // inspected.
    const Ref<Variable> first = effect->get("Radius");
    Ref<FloatVariable> second(new FloatVariable);
    effect->add("Radius", second, "again");
    EXPECT_EQ(effect->get("Radius"), second);
    EXPECT_EQ(second->getOwner(), effect.get());
    EXPECT_EQ(first->getOwner(), nullptr); // replaced: link cleared
    EXPECT_EQ(effect->size(), 5u);

    // Another variable of the same name still erases the entry.
    Ref<FloatVariable> stranger(new FloatVariable);
    stranger->setName("Radius");
    // Removal goes by the name of the variable passed in, not by its identity. The entry that goes
    // is second, and its owner link must be cleared although stranger was the argument.
    effect->remove(stranger);
    EXPECT_EQ(effect->get("Radius"), nullptr);
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(effect->size(), 4u);
    // The others are still found after the entry went.
    for (const char* name : {"Count", "Texture", "Offset", "Colour"})
        EXPECT_NE(effect->get(name), nullptr) << name;

    Ref<Variable> count = effect->get("Count");
    effect->remove(Ref<Variable>()); // nothing
    // Here the old and the new variable are one object. Replacing clears the owner link of the old
    // one, so doing that blindly would leave a variable that is still in the map without its
    // owner.
    effect->addVariable(count);      // itself again: kept, owner kept
    EXPECT_EQ(count->getOwner(), effect.get());
    effect->add("x", Ref<Variable>(), "");
    EXPECT_EQ(effect->size(), 4u);
}

TEST_F(VariableMapTest, OwnerLinks) {
    Ref<VariableMap> map(new VariableMap);
    Ref<FloatVariable> before(new FloatVariable);
    map->add("before", before, "");
    Ref<Owner> owner(new Owner);
    map->setOwner(owner.get());
    Ref<FloatVariable> after(new FloatVariable);
    map->add("after", after, "");
    EXPECT_EQ(before->getOwner(), nullptr); // added before the owner was set
    EXPECT_EQ(after->getOwner(), owner.get());

    // Detaching clears the link in the stored variables as well as the one in the map itself.
    map->detachOwner();
    EXPECT_EQ(after->getOwner(), nullptr);
    EXPECT_EQ(map->getOwner(), nullptr);

    // A variable that outlives its owner's map does not point at it.
    Ref<Effect> effect(new Effect);
    // This second reference lets the variable survive the effect. Destroying the effect must clear
    // the link, or getOwner would return a dangling pointer.
    Ref<Variable> kept = effect->get("Count");
    effect.reset();
    EXPECT_EQ(kept->getOwner(), nullptr);
}

TEST_F(VariableMapTest, OwnerMayReplaceTheVariableWhileItNotifies) {
    // The owner's initialize replaces the variable being set, dropping the last
    // reference to it while its setter is still running.
    struct Rebuilding : Owner {
        void initialize() override {
            // The base call comes first so that "init" is recorded; the add after it then replaces
            // the variable whose setter led here.
            Owner::initialize();
            add("Scene", new StringVariable, "rebuilt");
        }
    };
    Ref<Rebuilding> owner(new Rebuilding);
    owner->add("Scene", new StringVariable, "scene");
    owner->get("Scene")->setReinitializeOwner(1);
    // findVariable hands out a plain pointer, so the test holds no reference that would keep the
    // old variable alive during the call. The setter has to cope with losing the map's reference
    // midway.
    static_cast<StringVariable*>(owner->findVariable("Scene"))->setValue("s2");
    EXPECT_EQ(owner->get("Scene")->getDescription(), "rebuilt");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"deinit", "init"}));
}

TEST_F(VariableMapTest, TimeMovesReachEveryEnvelope) {
    Ref<Effect> effect(new Effect);
    Ref<Math::Envelope> env(new Math::Envelope);
    // The second argument is the time, so the keys stand at 1 and 2. Shifting by 1 moves them to 2
    // and 3; scaling by 3 about time 2 leaves the first at 2 and moves the other to 2 + (3 - 2) *
    // 3 = 5.
    env->addKey(Math::makeLinearKey(0, 1));
    env->addKey(Math::makeLinearKey(1, 2));
    static_cast<FloatVariable*>(effect->get("Radius").get())->setEnvelope(env);
    Ref<Math::Vector2Envelope> v(new Math::Vector2Envelope);
    v->getChannel(0)->addKey(Math::makeLinearKey(0, 1));
    static_cast<Vector2Variable*>(effect->get("Offset").get())->setEnvelope(v);
    effect->shiftTime(1);
    effect->scaleTime(2, 3);
    EXPECT_EQ(env->getStartTime(), 2.0f);
    EXPECT_EQ(env->getEndTime(), 5.0f);
    EXPECT_EQ(v->getChannel(0)->getStartTime(), 2.0f);
}

TEST_F(VariableMapTest, ManyNames) {
    VariableMap map;
    for (int i = 0; i < 300; ++i)
        map.add("v" + std::to_string(i), new FloatVariable, "");
    // Removes the even names, v0 to v298, and leaves the 150 odd ones. The last loop checks that
    // removed names are gone and that the remaining ones can still be reached.
    for (int i = 0; i < 300; i += 2)
        map.remove(map.get("v" + std::to_string(i)));
    EXPECT_EQ(map.size(), 150u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(map.findVariable("v" + std::to_string(i)) != nullptr, i % 2 == 1) << i;
}

TEST_F(VariableMapTest, NamesSharingOneHashAreAllKeptInOrder) {
    // Names made to share the index's hash value, between ordinary ones: most of
    // them cannot stand in their probing window.
    const std::vector<std::string> colliding = BenchSupport::collidingNames(201);
    // Only the first 200 of each list are stored. The last of each stays out, so a lookup can be
    // tested for a missing name, including one that shares the hash.
    const std::vector<std::string> ordinary = BenchSupport::ordinaryNames(201);
    std::vector<std::string> names;
    std::ostringstream record;
    // The record is built by hand: the count 400, then 200 pairs. In names, colliding[i] therefore
    // stands at position 2 * i and ordinary[i] right after it, which the removal below relies on.
    writeUInt32(record, 400);
    for (int i = 0; i < 200; ++i)
        for (const std::string& name : {colliding[i], ordinary[i]}) {
            Ref<StringVariable> v(new StringVariable);
            v->setName(name);
            v->setValue(name);
            writeObject(record, v);
            names.push_back(name);
        }
    Ref<VariableMap> map(new VariableMap);
    std::istringstream in(record.str());
    map->read(in);

    // Compares the map with names as it is at the time of the call, so names has to be updated
    // before the check that follows a removal. The stored value equals the name, which exposes a
    // lookup that lands on the wrong variable.
    const auto check = [&](const char* when) {
        std::vector<std::string> order;
        for (const Ref<Variable>& v : map->getVariables())
            order.push_back(v->getName());
        EXPECT_EQ(order, names) << when;
        for (const std::string& name : names) {
            const auto* v = dynamic_cast<StringVariable*>(map->findVariable(name));
            ASSERT_NE(v, nullptr) << when;
            EXPECT_EQ(v->getValue(), name) << when;
        }
        EXPECT_EQ(map->findVariable(colliding[200]), nullptr) << when;
        EXPECT_EQ(map->findVariable(ordinary[200]), nullptr) << when;
    };
    check("read");
    EXPECT_EQ(bytesOf(*map), record.str());

    // Replacing keeps the place; removing leaves every other name found.
    for (int i : {2, 150}) {
        // Holding the old variable keeps its memory in use, so the new one cannot get the same
        // address and the inequality below is meaningful.
        const Ref<Variable> old = map->get(colliding[i]);
        Ref<StringVariable> fresh(new StringVariable);
        fresh->setName(colliding[i]);
        fresh->setValue(colliding[i]);
        map->addVariable(fresh);
        EXPECT_EQ(map->get(colliding[i]), fresh);
        EXPECT_NE(old, fresh);
    }
    check("replaced");
    // The higher index goes first because erasing shifts what follows. Taking out position 300
    // leaves position 4 in place; the other way round, colliding[150] would already have moved to
    // 299.
    for (int i : {150, 2}) {
        map->remove(map->get(colliding[i]));
        EXPECT_EQ(map->findVariable(colliding[i]), nullptr);
        names.erase(names.begin() + 2 * i);
    }
    check("removed");
}

TEST_F(VariableMapTest, BadRecordsAreReadErrors) {
    Ref<VariableMap> map(new VariableMap);
    // One complete, empty StringVariable follows a count of 1000. The map must still be empty
    // afterwards, so the count is refused before that variable is added.
    std::istringstream count(TestSupport::i32(1000) + "StringVariable\0\0\0\0\0\0\0"s);
    EXPECT_EQ(errorOf([&] { map->read(count); }), "unable to read variable map");
    EXPECT_EQ(map->size(), 0u);

    // Variables read before a bad one stay added.
    std::istringstream bad(TestSupport::i32(2) + "StringVariable\0a\0\0\0\0\0x\0"s + "Envelope\0"s +
                           std::string(16, '\0'));
    // The count is 2: a valid variable named "a" with the value "x", then an Envelope. That class
    // is registered but is not a Variable, so the second read fails and one entry remains.
    EXPECT_EQ(errorOf([&] { map->read(bad); }),
              "unable to read class Core::Variable but found class Math::Envelope");
    EXPECT_EQ(map->size(), 1u);
}

} // namespace
