/*
 * Checks envelopes that yield a vector by holding one scalar Envelope for each component. An
 * object is stored as its class name, a zero byte and its data, so the fixture registers the Math
 * classes before a test reads one back by name. Key edits made on the vector envelope are passed
 * on to its channels. Channels given to the constructor stay shared with the caller, while a clone
 * gets copies of its own.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "math/Classes.h"
#include "math/VectorEnvelope.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using namespace Math;
using Core::Ref;

class VectorEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override { Math::registerClasses(); }
};

TEST_F(VectorEnvelopeTest, DefaultChannelsAreEmptyEnvelopes) {
    EXPECT_EQ(Vector2Envelope().evaluate(3), Vector2(0, 0));
    EXPECT_EQ(Vector3Envelope().evaluate(-1), Vector3(0, 0, 0));
    EXPECT_EQ(Vector4Envelope().evaluate(7), Vector4(0, 0, 0, 0)); // w too is overwritten
}

TEST_F(VectorEnvelopeTest, RoundTripWithOneChannelKeyed) {
    Ref<Vector3Envelope> v(new Vector3Envelope);
    v->getChannel(0)->addKey(makeLinearKey(0, 0));
    v->getChannel(0)->addKey(makeLinearKey(4, 2));
    std::ostringstream out;
    Core::writeObject(out, v);
    std::ostringstream x;
    v->getChannel(0)->write(x);
    // The s suffix keeps the zero byte after the name; a plain literal converted to std::string
    // would stop there. The y and z channels have no keys, so both are written as these same
    // bytes.
    const std::string empty = "Envelope\0"s + std::string("\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(out.str(), "Vector3Envelope\0"s + "Envelope\0"s + x.str() + empty + empty);

    std::istringstream in(out.str());
    Ref<Vector3Envelope> read = Core::readObject<Vector3Envelope>(in);
    for (float t : {-1.0f, 0.5f, 1.0f, 3.0f})
        EXPECT_EQ(read->evaluate(t), v->evaluate(t)) << t;
    // The key has value 4 at time 2, so halfway from time 0 the linear x channel gives 2.
    EXPECT_EQ(read->evaluate(1), Vector3(2, 0, 0));
}

TEST_F(VectorEnvelopeTest, ChannelOfAnotherClassIsAReadError) {
    // The x channel reads (one key of value 1); the y place holds a whole
    // vector envelope.
    const std::string empty = "Envelope\0"s + std::string(16, '\0');
    const std::string bytes = "Envelope\0"s + std::string(12, '\0') + "\1\0\0\0"s + "\0\0\x80\x3f"s +
                              std::string(36, '\0') + "Vector2Envelope\0"s + empty + empty;
    Ref<Vector2Envelope> v(new Vector2Envelope);
    std::istringstream in(bytes);
    EXPECT_EQ(TestSupport::errorOf([&] { v->read(in); }),
              "unable to read class Math::Envelope but found class Math::Vector2Envelope");
    // The failed read is not rolled back: x keeps the key it had already read, and y still
    // evaluates to 0.
    EXPECT_EQ(v->getChannel(0)->getKeyCount(), 1);
    EXPECT_EQ(v->evaluate(0), Vector2(1, 0));
}

TEST_F(VectorEnvelopeTest, KeyOperationsWorkChannelByChannel) {
    Ref<Vector4Envelope> v(new Vector4Envelope);
    v->getChannel(1)->addKey(makeLinearKey(5, 1));
    v->getChannel(1)->addKey(makeLinearKey(7, 3));
    v->getChannel(2)->addKey(makeLinearKey(9, 3));

    // Created on every channel; the last channel's key is returned.
    EnvelopeKey* k = v->createKey(2);
    EXPECT_EQ(k, v->getChannel(3)->getFirstKey());
    // The y channel had 5 at time 1 and 7 at time 3. The key created between them takes the
    // curve's value there, 6, so creating it does not change the curve at that time.
    EXPECT_EQ(v->getChannel(1)->getKeyCount(), 3);
    EXPECT_EQ(v->getChannel(1)->getKey(2)->value, 6);

    v->addValue(2, Vector4(1, 2, 3, 4), false, 0.01f);
    // Each component is added to its channel's key at time 2: 0 + 1, 6 + 2, 9 + 3 and 0 + 4. The z
    // channel held 9 there because its only earlier key, at time 3, also sets the value before it.
    EXPECT_EQ(v->evaluate(2), Vector4(1, 8, 12, 4));

    // Removed where a channel has a key there; the others keep theirs.
    v->removeKeyAt(3, 0.01f);
    EXPECT_EQ(v->getChannel(1)->getKeyCount(), 2);
    EXPECT_EQ(v->getChannel(2)->getKeyCount(), 1);
    EXPECT_EQ(v->getChannel(0)->getKeyCount(), 1);

    v->shiftTime(10);
    EXPECT_EQ(v->getChannel(1)->getStartTime(), 11);
    EXPECT_EQ(v->getChannel(0)->getStartTime(), 12);
    v->scaleTime(11, 2); // each channel from its own first key
    // Both ends fit first key time + (key time - 11) * 2: y gives 11 + 2 = 13, and x, whose single
    // key is at 12, gives 12 + 2 = 14.
    EXPECT_EQ(v->getChannel(1)->getEndTime(), 13);
    EXPECT_EQ(v->getChannel(0)->getEndTime(), 14);
}

TEST_F(VectorEnvelopeTest, SharedChannelsAndIndependentClones) {
    Ref<Envelope> shared(new Envelope);
    shared->addKey(makeLinearKey(1, 0));
    Ref<Vector2Envelope> v(new Vector2Envelope(shared, nullptr));
    EXPECT_EQ(v->getChannel(0), shared);
    // The null second argument was replaced by an envelope of its own, whereas an index past the
    // last channel gives null.
    ASSERT_TRUE(v->getChannel(1) != nullptr); // never empty
    EXPECT_EQ(v->getChannel(5), nullptr);

    Ref<Vector2Envelope> copy = v->clone();
    EXPECT_NE(copy->getChannel(0), shared);
    copy->getChannel(0)->getFirstKey()->value = 3;
    EXPECT_EQ(v->evaluate(0), Vector2(1, 0));
    EXPECT_EQ(copy->evaluate(0), Vector2(3, 0));
}

TEST_F(VectorEnvelopeTest, RegisteredNames) {
    Core::Factory& f = Core::Factory::instance();
    EXPECT_NE(dynamic_cast<Envelope*>(f.create("Envelope").get()), nullptr);
    EXPECT_NE(dynamic_cast<Vector2Envelope*>(f.create("Vector2Envelope").get()), nullptr);
    EXPECT_NE(dynamic_cast<Vector3Envelope*>(f.create("Vector3Envelope").get()), nullptr);
    EXPECT_NE(dynamic_cast<Vector4Envelope*>(f.create("Vector4Envelope").get()), nullptr);
    // The reverse lookup gives the registered name without the namespace, unlike the read error
    // above, which says Math::Envelope.
    EXPECT_EQ(f.findClassName(typeid(Vector4Envelope)), "Vector4Envelope");
}

} // namespace
