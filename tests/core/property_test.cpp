/*
 * Checks how a property list stores, finds and restores its properties. The stored form is a
 * four-byte count, low byte first, then one record per property: class name, property name and
 * value, with strings ended by a zero byte. Reading needs each class name to be registered, so the
 * fixture registers the classes before each test. The expected bytes are spelled out by hand, so a
 * change to the layout fails here even if writing and reading still agree with each other.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "core/Factory.h"
#include "core/Property.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using Core::FloatProperty;
using Core::IntegerProperty;
using Core::PropertyList;
using Core::Ref;
using Core::StringProperty;
using TestSupport::errorOf;

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override { Core::registerClasses(); }
};

TEST_F(PropertyTest, ListRoundTripsByteForByte) {
    const float oddBits = std::bit_cast<float>(0x7fc12345u); // a NaN with a payload
    PropertyList list;
    list.add(new IntegerProperty("Height", 12));
    list.add(new FloatProperty("Scale", oddBits));
    list.add(new StringProperty("Alias"));
    // The s suffix matters: built from a plain pointer, the string would end at its first zero
    // byte. The float 0x7fc12345 is stored low byte first, as 45 23 c1 7f.
    const std::string bytes = "\x03\0\0\0"s
                              "IntegerProperty\0Height\0\x0c\0\0\0"s
                              "FloatProperty\0Scale\0\x45\x23\xc1\x7f"s
                              "StringProperty\0Alias\0\0"s; // empty value: two zero bytes
    std::ostringstream out;
    list.write(out);
    EXPECT_EQ(out.str(), bytes);

    PropertyList back;
    std::istringstream in(bytes);
    back.read(in);
    ASSERT_EQ(back.getProperties().size(), 3u);
    EXPECT_EQ(back.findAs<IntegerProperty>("Height")->getValue(), 12);
    // Compared as bits, because a NaN is not equal even to itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(back.findAs<FloatProperty>("Scale")->getValue()), 0x7fc12345u);
    EXPECT_EQ(back.findAs<StringProperty>("Alias")->getValue(), "");
    std::ostringstream again;
    back.write(again);
    EXPECT_EQ(again.str(), bytes);
}

TEST_F(PropertyTest, DefaultNamesAndValues) {
    IntegerProperty i;
    FloatProperty f;
    StringProperty s;
    EXPECT_EQ(i.getName(), "Integer");
    EXPECT_EQ(f.getName(), "Float");
    EXPECT_EQ(s.getName(), "String");
    EXPECT_EQ(i.getValue(), 0);
    EXPECT_EQ(f.getValue(), 0.0f);
    EXPECT_EQ(s.getValue(), "");
    // The factory's instances are the default ones.
    auto created = Core::refCast<IntegerProperty>(Core::Factory::instance().create("IntegerProperty"));
    ASSERT_TRUE(created != nullptr);
    EXPECT_EQ(created->getName(), "Integer");
}

TEST_F(PropertyTest, ListHoldsObjectsNotNames) {
    PropertyList list;
    Ref<IntegerProperty> first(new IntegerProperty("Height", 1));
    Ref<FloatProperty> second(new FloatProperty("Height", 2));
    list.add(first);
    list.add(first);
    list.add(second);
    // Three adds leave two entries: the second add of the same object is ignored, while another
    // object with the same name is kept.
    EXPECT_EQ(list.getProperties().size(), 2u);
    EXPECT_EQ(list.find("Height"), first.get());
    // The first of that name is another kind: no value of the asked kind.
    EXPECT_TRUE(!list.findAs<FloatProperty>("Height"));
    EXPECT_TRUE(!list.find("height"));
    list.remove(first);
    // The Ref still holds the removed object, so the second remove below gets a valid pointer.
    EXPECT_EQ(list.find("Height"), second.get());
    list.remove(first); // not present: nothing happens
    EXPECT_EQ(list.getProperties().size(), 1u);
}

TEST_F(PropertyTest, ReadingReplacesTheList) {
    PropertyList list;
    list.add(new StringProperty("Type", "2d"));
    std::istringstream in("\0\0\0\0"s);
    list.read(in);
    EXPECT_TRUE(list.getProperties().empty());
}

TEST_F(PropertyTest, BadRecordsEndTheRead) {
    // Resource is registered but is no Property, so its error differs from that of the
    // unregistered Colour. The last record has only two of its four value bytes.
    const struct {
        std::string bytes, error;
    } cases[] = {
        // A count larger than the data that follows.
        {"\x08\0\0\0IntegerProperty\0H\0\x01\0\0\0"s, "unable to read property list"},
        {"\xff\xff\xff\x7f"s, "unable to read property list"},
        {"\x01\0\0\0Colour\0"s,
         "unable to read class Core::Property but found unregistered class \"Colour\""},
        {"\x01\0\0\0Resource\0\0\0\0\0r\0\0\0\0\0"s,
         "unable to read class Core::Property but found class Core::Resource"},
        {"\x01\0\0\0IntegerProperty\0H\0\x01\0"s,
         "unable to read class Core::IntegerProperty: unexpected end of data"},
    };
    for (const auto& c : cases) {
        PropertyList list;
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { list.read(in); }), c.error);
    }

    // Properties read before a bad one stay.
    PropertyList list;
    // The count promises two records; A is complete and gets added before the unregistered Nope
    // throws.
    std::istringstream in("\x02\0\0\0StringProperty\0A\0x\0Nope\0"s);
    EXPECT_THROW(list.read(in), std::runtime_error);
    EXPECT_EQ(list.getProperties().size(), 1u);
}

} // namespace
