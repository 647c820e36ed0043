/*
 * Checks the keyframe curve Envelope: evaluating it inside and outside its keys, editing its key
 * list, and reading and writing its binary record. Most tests build a curve through envelope(),
 * act on it, then read the result back with evaluate(), with times(), which walks the links, or
 * with bytesOf(), which compares whole records. Expected values are mostly worked by hand, but
 * bulk reading is compared with adding key by key, and evaluation over many keys with the plain
 * walk in walkLinear(). Several tests carry one envelope through successive edits, so the order of
 * their steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using namespace Math;
using Core::Ref;
using TestSupport::errorOf;
using TestSupport::f32;
using TestSupport::i32;

// Keys are handed over as raw pointers from the make functions and belong to the envelope once
// added. They may be given in any time order, but keys at equal times stay in the order listed
// here.
Ref<Envelope> envelope(std::initializer_list<EnvelopeKey*> keys, int32_t pre = BehaviorConstant,
                       int32_t post = BehaviorConstant) {
    Ref<Envelope> e(new Envelope);
    for (EnvelopeKey* k : keys)
        e->addKey(k);
    e->setBehaviors(pre, post);
    return e;
}

// Builds one key as stored: value, time and shape, then 28 zero bytes for the seven floats that
// follow (three curve settings and four params), 40 bytes in total. Value comes before time, as in
// the make functions.
std::string keyRecord(float value, float time, int32_t shape = KeyLinear) {
    return f32(value) + f32(time) + i32(shape) + std::string(28, '\0');
}

// Comparing written records covers behaviours, reserved field, key order and key contents in one
// step. It also works for NaN times, which would differ from themselves under a float comparison.
std::string bytesOf(const Envelope& e) {
    std::ostringstream out;
    e.write(out);
    return out.str();
}

// Follows the next links instead of asking getKeyCount(), so a broken chain shows up even where
// the stored count is right.
std::vector<float> times(const Envelope& e) {
    std::vector<float> result;
    for (const EnvelopeKey* k = e.getFirstKey(); k; k = k->next)
        result.push_back(k->time);
    return result;
}

// ---- evaluation

struct Eval {
    const char* what;
    // A function rather than a finished envelope, so that a fresh curve is built when the row is
    // evaluated and rows share no state.
    std::function<Ref<Envelope>()> make;
    float t;
    float expected;
};

// The span of 10 and the rise of 1 make wrapped results easy to read. At 25 the time wraps to 5
// after 2 repeats, so plain repeat gives 0.5 and offset repeat 0.5 + 2 * 1 = 2.5.
Ref<Envelope> ramp(int32_t pre, int32_t post) // linear, 0 at 0 to 1 at 10
{
    return envelope({makeLinearKey(0, 0), makeLinearKey(1, 10)}, pre, post);
}

// The two segments have unequal lengths, 1 and 2, so the middle key's tangents must be scaled by
// the share of their own segment: 1/3 on the way in and 2/3 on the way out.
Ref<Envelope> tcb() // TCB keys 0 at 0, 1 at 1 (tension, continuity, bias 0.5), 3 at 3
{
    return envelope(
        {makeTCBKey(0, 0, 0, 0, 0), makeTCBKey(1, 1, 0.5f, 0.5f, 0.5f), makeTCBKey(3, 3, 0, 0, 0)});
}

// A single key gives its value at any time, whatever the behaviours: the one-key rows expect 3
// even before the key with BehaviorReset, which would otherwise give 0.
TEST(Envelope, EvaluatesEveryShapeAndBehaviour) {
    const std::vector<Eval> cases = {
        {"no keys", [] { return envelope({}, BehaviorLinear, BehaviorLinear); }, 3, 0},
        {"one key before", [] { return envelope({makeLinearKey(3, 1)}, BehaviorReset, BehaviorLinear); }, -5,
         3},
        {"one key after", [] { return envelope({makeLinearKey(3, 1)}, BehaviorReset, BehaviorLinear); }, 9,
         3},
        {"linear inside", [] { return ramp(BehaviorConstant, BehaviorConstant); }, 5, 0.5f},
        {"pre constant", [] { return ramp(BehaviorConstant, BehaviorConstant); }, -3, 0},
        {"post constant", [] { return ramp(BehaviorConstant, BehaviorConstant); }, 12, 1},
        {"post reset", [] { return ramp(BehaviorConstant, BehaviorReset); }, 11, 0},
        {"pre reset",
         [] {
             // The first value is 4 because ramp() starts at 0, where a reset to 0 could not be
             // told from holding the first value.
             return envelope({makeLinearKey(4, 0), makeLinearKey(1, 10)}, BehaviorReset);
         },
         -1, 0},
        {"post linear", [] { return ramp(BehaviorConstant, BehaviorLinear); }, 20, 2},
        {"pre linear", [] { return ramp(BehaviorLinear, BehaviorConstant); }, -10, -1},
        {"post repeat", [] { return ramp(BehaviorConstant, BehaviorRepeat); }, 25, 0.5f},
        {"pre repeat", [] { return ramp(BehaviorRepeat, BehaviorConstant); }, -7, 0.3f},
        {"post offset repeat", [] { return ramp(BehaviorOffsetRepeat, BehaviorOffsetRepeat); }, 25, 2.5f},
        {"pre offset repeat", [] { return ramp(BehaviorOffsetRepeat, BehaviorOffsetRepeat); }, -5, -0.5f},
        {"offset repeat at a key", [] { return ramp(BehaviorOffsetRepeat, BehaviorOffsetRepeat); }, 20, 2},
        {"post oscillate", [] { return ramp(BehaviorConstant, BehaviorOscillate); }, 13, 0.7f},
        {"post oscillate, even span", [] { return ramp(BehaviorConstant, BehaviorOscillate); }, 23, 0.3f},
        {"pre oscillate", [] { return ramp(BehaviorOscillate, BehaviorConstant); }, -3, 0.3f},
        // Keys at 2 and 10 (value = time - 2): 13 wraps to 5 and mirrors to
        // (10 - 2) - 5 = 3, not to 2 + 10 - 5 = 7.
        {"oscillate mirror from 0",
         [] {
             return envelope({makeLinearKey(0, 2), makeLinearKey(8, 10)}, BehaviorConstant,
                             BehaviorOscillate);
         },
         13, 1},
        {"unknown pre behaviour extends the first segment", [] { return ramp(9, BehaviorConstant); }, -5,
         -0.5f},
        {"unknown post behaviour holds the last value", [] { return ramp(BehaviorConstant, 9); }, 15, 1},
        {"stepped inside",
         [] {
             // A stepped key holds its value until the next key's time: still 1 at 9.9, then 5 at
             // exactly 10 in the row below.
             return envelope({makeSteppedKey(1, 0), makeSteppedKey(5, 10)});
         },
         9.9f, 1},
        {"stepped at the later key",
         [] {
             return envelope({makeSteppedKey(1, 0), makeSteppedKey(5, 10)});
         },
         10, 5},
        {"tcb at a key", tcb, 1, 1},
        {"tcb, scaled incoming tangent", tcb, 0.5f, 0.578125f},
        {"tcb, outgoing tangent with neighbour", tcb, 2, 1.8645833f},
        {"hermite without neighbours",
         [] {
             // Halfway through a segment the Hermite weights are 0.5 and 0.5 for the values, 0.125
             // and -0.125 for the tangents. With outgoing tangent 2 and incoming 0.5 that is 0.5 *
             // 1 + 0.125 * 2 - 0.125 * 0.5 = 0.6875.
             EnvelopeKey* a = makeHermiteKey(0, 0);
             a->param[1] = 2;
             EnvelopeKey* b = makeHermiteKey(1, 1);
             b->param[0] = 0.5f;
             return envelope({a, b});
         },
         0.5f, 0.6875f},
        {"bezier as hermite",
         [] {
             // For a Bezier key param[0] is the incoming and param[1] the outgoing tangent, as for
             // a Hermite key, so the same numbers must give the same 0.6875.
             return envelope({makeBezierKey(0, 0, 0, 2, 0, 0), makeBezierKey(1, 1, 0.5f, 0, 0, 0)});
         },
         0.5f, 0.6875f},
        {"hermite tangent scaled by its neighbour",
         [] {
             // The middle key's outgoing tangent 2 is scaled by its segment's share of the time
             // between its neighbours, 2 / 3. The last key has no next key, so its 4 is taken as
             // it is: 0.5 + 0.125 * 4/3 - 0.125 * 4 = 0.1667.
             return envelope({makeKey(KeyHermite, 0, 0, 0, 0, 0, 0, 1, 0, 0),
                              makeKey(KeyHermite, 1, 1, 0, 0, 0, 0, 2, 0, 0),
                              makeKey(KeyAutoHermite, 0, 3, 0, 0, 0, 4, 0, 0, 0)});
         },
         2, 0.16666667f},
        {"linear tangent into a tcb key",
         [] {
             // The linear key's outgoing tangent averages over both sides: 0.5 * ((0 - 1) + (1 -
             // 0)) = 0. The TCB key's incoming tangent is 1, which leaves 0.5 - 0.125 = 0.375.
             return envelope({makeLinearKey(1, -1), makeLinearKey(0, 0), makeTCBKey(1, 1, 0, 0, 0)});
         },
         0.5f, 0.375f},
        // Handles on the straight line value = time: the curve meets the time.
        {"bezier2d",
         [] {
             // Bezier2D params are time and value offsets from the key: the incoming handle first,
             // then the outgoing one.
             return envelope({makeBezier2DKey(0, 0, 0, 0, 1, 1), makeBezier2DKey(3, 3, -1, -1, 0, 0)});
         },
         1.5f, 1.5f},
        {"bezier2d after a hermite key",
         [] {
             // A key of another shape has no handle time, so its tangent is used instead. Tangent
             // 3 over a segment of length 3 puts the handle a third of the way along, at time 1
             // and value 1, which is again the line value = time.
             return envelope({makeBezierKey(0, 0, 0, 3, 0, 0), makeBezier2DKey(3, 3, -1, -1, 0, 0)});
         },
         1.5f, 1.5f},
        {"unknown shape gives the offset",
         [] {
             // 15 is one repeat past the start, so the offset is 1 * (1 - 0) = 1, and a shape that
             // is not known adds nothing to it.
             return envelope({makeLinearKey(0, 0), makeKey(9, 1, 10, 0, 0, 0, 0, 0, 0, 0)}, 0,
                             BehaviorOffsetRepeat);
         },
         15, 1},
    };
    for (const Eval& c : cases)
        EXPECT_NEAR(c.make()->evaluate(c.t), c.expected, 1e-6f) << c.what;
}

// The curve is looked up by time through a search for its parameter. These inputs check that the
// search stops and gives a finite value even where the time cannot be matched.
TEST(Envelope, Bezier2DSearchEndsOnUnreachableTimes) {
    // A curve whose time runs backwards, and a time far outside the segment.
    Ref<Envelope> e = envelope({makeBezier2DKey(0, 0, 0, 0, -10, 5), makeBezier2DKey(3, 3, 10, -5, 0, 0)});
    for (float t : {0.7f, 1.3f, 2.9f}) {
        const float v = e->evaluate(t);
        EXPECT_TRUE(std::isfinite(v)) << t;
    }
    // Called directly, since evaluate() would apply the post behaviour to a time past the last
    // key. The search ends at the far end of the segment, whose value is 3.
    EXPECT_NEAR(Envelope::bezier2D(*e->getKey(1), *e->getKey(2), 1000.0f), 3.0f, 1e-4f);
    // The tolerance is wider than in the table above because the search stops near the time asked
    // for, not exactly on it.
    EXPECT_NEAR(
        envelope({makeBezier2DKey(0, 0, 0, 0, 1, 1), makeBezier2DKey(3, 3, -1, -1, 0, 0)})->evaluate(1.2f),
        1.2f, 2e-4f);
}

// The tangent is the handle's value offset times the segment length, divided by its time offset: 4
// * 1 / 2 = 2. The incoming case has a segment of length 2, hence the factor 2 in its expected
// value.
TEST(Envelope, Bezier2DTangentDividesByTheHandleTimeUnlessTiny) {
    // The key is copied out and the allocated one is freed at the end of the statement, so these
    // keys stay outside any envelope and can be edited freely.
    EnvelopeKey k0 = *std::unique_ptr<EnvelopeKey>(makeBezier2DKey(0, 0, 0, 0, 2, 4));
    EnvelopeKey k1 = *std::unique_ptr<EnvelopeKey>(makeHermiteKey(1, 1));
    EXPECT_FLOAT_EQ(Envelope::outgoing(k0, k1), 2.0f);
    // A handle time this small is not divided by, which would give 4000000. The value is
    // multiplied by 100000 instead, which bounds the tangent.
    k0.param[2] = 0.000001f;
    EXPECT_FLOAT_EQ(Envelope::outgoing(k0, k1), 400000.0f);
    EnvelopeKey in = *std::unique_ptr<EnvelopeKey>(makeBezier2DKey(1, 1, 4, 3, 0, 0));
    EnvelopeKey from = *std::unique_ptr<EnvelopeKey>(makeHermiteKey(0, -1));
    EXPECT_FLOAT_EQ(Envelope::incoming(from, in), 3.0f * 2.0f / 4.0f);
}

// The count is the number of whole spans from the low end, rounded down, so -5 lies in span -1 and
// wraps to 5 rather than to -5. A span of zero length gives the low end and a count of 0.
TEST(Envelope, RangeWrapsAndCounts) {
    int64_t n = 99;
    EXPECT_FLOAT_EQ(Envelope::range(25, 0, 10, &n), 5);
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(Envelope::range(-5, 0, 10, &n), 5);
    EXPECT_EQ(n, -1);
    EXPECT_FLOAT_EQ(Envelope::range(7, 3, 3, &n), 3);
    EXPECT_EQ(n, 0);
}

TEST(Envelope, EqualTimesKeepTheOrderOfAddition) {
    Ref<Envelope> e = envelope({makeLinearKey(3, 10), makeLinearKey(1, 5), makeLinearKey(2, 5)});
    // getKey() counts from 1 in time order, so these are the two keys at time 5, not the ones
    // added first and second.
    EXPECT_EQ(e->getKey(1)->value, 1);
    EXPECT_EQ(e->getKey(2)->value, 2);
    // At a time shared by two keys the earlier one gives the value, while the segment after it
    // starts from the later one.
    EXPECT_EQ(e->evaluate(5), 1);
    EXPECT_FLOAT_EQ(e->evaluate(7.5f), 2.5f); // from the later of the two
}

// ---- key operations

TEST(Envelope, AddRemoveAndGetKeys) {
    Ref<Envelope> e(new Envelope);
    EXPECT_FALSE(e->addKey(nullptr));
    EXPECT_EQ(e->getKey(1), nullptr);
    EXPECT_EQ(e->getFirstKey(), nullptr);
    EXPECT_EQ(e->findKey(0, 1), nullptr);

    // The pointer stays usable below because the refused removal leaves the key in the list.
    EnvelopeKey* only = makeLinearKey(1, 1);
    e->addKey(only);
    EXPECT_FALSE(e->removeKey(only)); // never the last key
    EXPECT_FALSE(e->removeKey(nullptr));
    EXPECT_EQ(e->getKeyCount(), 1);

    e->addKey(makeLinearKey(2, 2));
    e->addKey(makeLinearKey(3, 3));
    // Numbers below 1 give the first key too, whereas a number past the end gives null.
    for (int i : {-5, 0, 1})
        EXPECT_EQ(e->getKey(i), only) << i;
    EXPECT_EQ(e->getKey(3)->value, 3);
    EXPECT_EQ(e->getKey(4), nullptr);

    // A key of another list is refused, not unlinked from the wrong list.
    Ref<Envelope> other = envelope({makeLinearKey(0, 0), makeLinearKey(9, 9)});
    EXPECT_FALSE(e->removeKey(other->getKey(1)));
    EXPECT_EQ(other->getKeyCount(), 2);

    EXPECT_TRUE(e->removeKey(e->getKey(2)));
    EXPECT_EQ(times(*e), (std::vector<float>{1, 3}));
    // Removes the key at 3, which lies within 0.1 of 3.05. The next call finds no key near 5 and
    // leaves the list as it was.
    e->removeKeyAt(3.05f, 0.1f);
    e->removeKeyAt(5, 0.1f); // nothing there
    EXPECT_EQ(times(*e), (std::vector<float>{1}));
}

// Removing a key from the wrong envelope would spoil the links and counts of both. The test
// evaluates both curves before and after the refused calls and expects identical values.
TEST(Envelope, KeysOfAnotherEnvelopeAreRefused) {
    // Enough keys for evaluation to keep its index of segments, which must not
    // end up pointing at a freed key.
    const auto build = [](float offset) {
        Ref<Envelope> e(new Envelope);
        for (int i = 0; i < 20; ++i)
            e->addKey(makeLinearKey(float(i % 3) + offset, float(i)));
        return e;
    };
    Ref<Envelope> mine = build(0);
    Ref<Envelope> other = build(10);
    // Times near the start, middle and end, so that segments across the whole list are used before
    // the refused calls.
    const float at[] = {0.5f, 9.5f, 18.5f};
    std::vector<float> before;
    for (const Envelope* e : {mine.get(), other.get()})
        for (float t : at)
            before.push_back(e->evaluate(t));

    EnvelopeKey free;
    const struct {
        const char* which;
        EnvelopeKey* key;
    } cases[] = {
        {"first", other->getFirstKey()},
        {"middle", other->getKey(10)},
        {"last", other->getLastKey()},
        {"in no envelope", &free},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(mine->removeKey(c.key)) << c.which;
        // The local key belongs to no envelope, so addKey() would have no reason to refuse it and
        // the list would then point at a stack object.
        if (c.key != &free) {
            EXPECT_FALSE(mine->addKey(c.key)) << c.which;
        }
    }
    // Adding a key twice to its own envelope is refused as well.
    EXPECT_FALSE(mine->addKey(mine->getKey(5)));

    EXPECT_EQ(mine->getKeyCount(), 20);
    EXPECT_EQ(other->getKeyCount(), 20);
    std::vector<float> after;
    for (const Envelope* e : {mine.get(), other.get()})
        for (float t : at)
            after.push_back(e->evaluate(t));
    EXPECT_EQ(after, before);
    EXPECT_EQ(times(*other).size(), 20u);
    // The refusals must not block the envelope's own keys: the same call with one of them still
    // succeeds.
    EXPECT_TRUE(mine->removeKey(mine->getKey(10)));
    EXPECT_EQ(mine->getKeyCount(), 19);
}

// A time before the first key gives null even when that key is within the tolerance, as 0.99 is to
// 1. At 1.5 both keys are 0.5 away, beyond 0.4, so neither is found.
TEST(Envelope, FindKeyNeverLooksBeforeTheFirstKey) {
    Ref<Envelope> e = envelope({makeLinearKey(0, 1), makeLinearKey(1, 2)});
    EXPECT_EQ(e->findKey(0.99f, 0.5f), nullptr);
    EXPECT_EQ(e->findKey(1.2f, 0.5f), e->getKey(1)); // the first within reach
    EXPECT_EQ(e->findKey(1.8f, 0.5f), e->getKey(2));
    EXPECT_EQ(e->findKey(1.5f, 0.4f), nullptr);
}

TEST(Envelope, CreateKeyReusesNearKeysAndTakesItsNeighboursShape) {
    Ref<Envelope> e = envelope({makeAutoHermiteKey(0, 0), makeAutoHermiteKey(4, 2), makeLinearKey(8, 4)});
    // A time this close to an existing key returns that key and adds none, so the count stays at
    // 3.
    EXPECT_EQ(e->createKey(2.0000005f), e->getKey(2));
    EXPECT_EQ(e->getKeyCount(), 3);

    // Inside: the value there, the next key's shape, tangents from the neighbours.
    const float before = e->evaluate(1);
    EnvelopeKey* k = e->createKey(1);
    EXPECT_EQ(e->getKeyCount(), 4);
    EXPECT_EQ(k, e->getKey(2));
    EXPECT_EQ(k->value, before);
    EXPECT_EQ(k->shape, KeyAutoHermite);
    // The incoming tangent is half the difference between the next and previous values. The
    // outgoing one is half the difference between the value of the key after next and the new
    // key's own value.
    EXPECT_FLOAT_EQ(k->param[0], (4.0f - 0.0f) * 0.5f);
    EXPECT_FLOAT_EQ(k->param[1], (8.0f - before) * 0.5f);

    // After the last key: the previous key's shape; before the first: always new.
    EXPECT_EQ(e->createKey(6)->shape, KeyLinear);
    // As close to the first key as the reused time above was to its key, yet a new key is made,
    // because the lookup rejects times before the first key.
    EnvelopeKey* first = e->createKey(-0.0000005f);
    EXPECT_EQ(first, e->getFirstKey());
    EXPECT_EQ(first->shape, KeyAutoHermite);
    EXPECT_EQ(first->param[0], 0.0f); // no previous key: zero tangents
    EXPECT_EQ(e->getKeyCount(), 6);

    Ref<Envelope> empty(new Envelope);
    // With no neighbour to copy a shape from, the new key is a TCB key.
    EXPECT_EQ(empty->createKey(3)->shape, KeyTCB);
}

// The arguments are time, amount to add, whether to create a missing key, and the tolerance of the
// lookup. Here 10.01 matches the key at 10 and turns its 3 into 5.
TEST(Envelope, AddValueFindsOrCreates) {
    Ref<Envelope> e = envelope({makeLinearKey(1, 0), makeLinearKey(3, 10)});
    e->addValue(10.01f, 2, false, 0.1f);
    EXPECT_EQ(e->getKey(2)->value, 5);
    e->addValue(5, 2, false, 0.1f); // no key there, none made
    EXPECT_EQ(e->getKeyCount(), 2);
    e->addValue(5, 2, true, 0.1f);
    EXPECT_EQ(e->getKeyCount(), 3);
    EXPECT_FLOAT_EQ(e->evaluate(5), 3.0f + 2.0f); // value at 5 before, plus delta
}

// Values 1, 2, 5 and 11 are spaced unevenly, so a tangent taken from the wrong pair of keys gives
// a different number.
TEST(Envelope, ComputeKeyTangents) {
    Ref<Envelope> e =
        envelope({makeLinearKey(1, 0), makeHermiteKey(2, 1), makeLinearKey(5, 2), makeLinearKey(11, 3)});
    EnvelopeKey* k = e->getKey(2);
    computeKeyTangents(*k);
    EXPECT_FLOAT_EQ(k->param[0], (5.0f - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(k->param[1], (11.0f - 2.0f) * 0.5f); // the key after the next one

    k = e->getKey(3);
    k->shape = KeyBezier;
    computeKeyTangents(*k);
    EXPECT_FLOAT_EQ(k->param[0], (11.0f - 2.0f) * 0.5f);
    EXPECT_EQ(k->param[1], 0.0f); // no key after the next one

    k = e->getKey(4);
    k->shape = KeyHermite;
    // A marker value that shows whether the call wrote to the param.
    k->param[0] = 7;
    computeKeyTangents(*k); // needs both neighbours: unchanged
    EXPECT_EQ(k->param[0], 7.0f);
    k->shape = KeyBezier2D;
    computeKeyTangents(*k);
    // The incoming handle reaches halfway back to the previous key: -(3 - 2) / 2 in time and -(11
    // - 5) / 2 in value. With no next key the outgoing handle is zero.
    EXPECT_EQ((std::vector<float>(k->param, k->param + 4)), (std::vector<float>{-0.5f, -3.0f, 0, 0}));
}

TEST(Envelope, TimeAndValueEdits) {
    Ref<Envelope> e = envelope({makeLinearKey(1, 1), makeLinearKey(2, 3)});
    // The first time is added back after scaling: 2 * 1 + 1 = 3 and 2 * 3 + 1 = 7, so the gap
    // between the keys doubles from 2 to 4.
    e->scaleTime(0, 2);
    EXPECT_EQ(times(*e), (std::vector<float>{3, 7}));
    e->shiftTime(-1);
    EXPECT_EQ(times(*e), (std::vector<float>{2, 6}));
    // The order matters: (2 + 1) * 2 = 6, whereas scaling first would give 5.
    e->offsetValues(1);
    e->scaleValues(2);
    EXPECT_EQ(e->evaluate(6), 6.0f);
    Ref<Envelope> empty(new Envelope);
    empty->scaleTime(1, 2);
    EXPECT_EQ(empty->getKeyCount(), 0);
}

// ---- records

TEST(Envelope, RecordBytesAndRoundTrip) {
    Ref<Envelope> e = envelope({makeKey(KeyTCB, 1.5f, 2, 0.25f, -0.5f, 1, 1, 2, 3, 4), makeSteppedKey(-1, 4)},
                               BehaviorRepeat, BehaviorLinear);
    e->setReserved(77);
    // The record starts with the pre and post behaviours, the reserved number and the key count,
    // followed by the keys in time order.
    const std::string bytes = i32(2) + i32(5) + i32(77) + i32(2) + f32(1.5f) + f32(2) + i32(0) + f32(0.25f) +
                              f32(-0.5f) + f32(1) + f32(1) + f32(2) + f32(3) + f32(4) +
                              keyRecord(-1, 4, KeyStepped);
    EXPECT_EQ(bytesOf(*e), bytes);

    Ref<Envelope> read(new Envelope);
    std::istringstream in(bytes);
    read->read(in);
    EXPECT_EQ(bytesOf(*read), bytes);
    EXPECT_EQ(read->getReserved(), 77);

    Ref<Envelope> copy = e->clone();
    EXPECT_EQ(bytesOf(*copy), bytes);
    // The copy has keys of its own, so changing one must leave the source untouched.
    copy->getFirstKey()->value = 9;
    EXPECT_EQ(e->getFirstKey()->value, 1.5f);
}

// Reading takes the behaviours from the record but keeps the keys already present, merging the new
// ones in by time.
TEST(Envelope, ReadingSortsKeysAndAddsToThoseThere) {
    Ref<Envelope> e = envelope({makeLinearKey(100, 5)});
    std::istringstream in(i32(1) + i32(1) + i32(0) + i32(3) + keyRecord(1, 9) + keyRecord(2, 5) +
                          keyRecord(3, 1));
    e->read(in);
    EXPECT_EQ(times(*e), (std::vector<float>{1, 5, 5, 9}));
    EXPECT_EQ(e->getKey(2)->value, 100); // the key already there comes first among equals
    EXPECT_EQ(e->getKey(3)->value, 2);
}

TEST(Envelope, ReadingManyKeysOrdersThemAsAddingOneByOne) {
    // Ties, NaN times and shuffled order: the record's keys must end where the
    // key-by-key rule puts them.
    std::mt19937 rng(7);
    std::vector<float> keyTimes;
    for (int i = 0; i < 300; ++i)
        keyTimes.push_back(i % 37 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(rng() % 60));
    // Both envelopes get the same shuffled times, so the result does not depend on how the
    // standard library shuffles.
    std::shuffle(keyTimes.begin(), keyTimes.end(), rng);

    for (bool startEmpty : {true, false}) {
        Ref<Envelope> oneByOne(new Envelope);
        Ref<Envelope> read(new Envelope);
        // The starting keys include a tie at 20, and the record is likely to hold more keys at the
        // same times, which must land after them.
        if (!startEmpty)
            for (float t : {10.0f, 20.0f, 20.0f}) {
                oneByOne->addKey(makeLinearKey(-t, t));
                read->addKey(makeLinearKey(-t, t));
            }
        std::string record = i32(1) + i32(1) + i32(0) + i32(int32_t(keyTimes.size()));
        for (size_t i = 0; i < keyTimes.size(); ++i) {
            // The value is the key's position in the record, so keys with equal times can still be
            // told apart in the written bytes.
            oneByOne->addKey(makeLinearKey(float(i), keyTimes[i]));
            record += keyRecord(float(i), keyTimes[i]);
        }
        std::istringstream in(record);
        read->read(in);
        EXPECT_EQ(bytesOf(*read), bytesOf(*oneByOne)) << (startEmpty ? "empty" : "with keys");
    }
}

TEST(Envelope, BadRecordsAreReadErrors) {
    // Counts beyond the bytes left (up to the largest), and a record cut short.
    for (int32_t count : {2, 1000, 0x7fffffff}) {
        std::istringstream in(i32(1) + i32(1) + i32(0) + i32(count) + keyRecord(1, 1));
        Ref<Envelope> e(new Envelope);
        EXPECT_EQ(errorOf([&] { e->read(in); }), "unable to read envelope keys") << count;
    }
    // A negative count is read as no keys, without an error.
    std::istringstream negative(i32(1) + i32(1) + i32(0) + i32(-4));
    Ref<Envelope> e(new Envelope);
    e->read(negative);
    EXPECT_EQ(e->getKeyCount(), 0);
}

TEST(Envelope, RegisteredForTypedStreams) {
    // Must come before readObject(), which has to find the class by the name stored in the stream.
    Math::registerClasses();
    Ref<Envelope> e = ramp(BehaviorConstant, BehaviorRepeat);
    std::ostringstream out;
    Core::writeObject(out, e);
    // The s suffix keeps the zero byte that ends the class name; a plain literal converted to
    // std::string would stop before it.
    EXPECT_EQ(out.str(), "Envelope\0"s + bytesOf(*e));
    std::istringstream in(out.str());
    EXPECT_FLOAT_EQ(Core::readObject<Envelope>(in)->evaluate(25), 0.5f);
}

// ---- mended faults

TEST(EnvelopeMends, OscillateWrappingPastTheLastKeyGivesItsValue) {
    // 15 wraps to -5 and mirrors to 25, past the last key: there is no segment.
    Ref<Envelope> e =
        envelope({makeLinearKey(1, -10), makeLinearKey(4, 10)}, BehaviorConstant, BehaviorOscillate);
    EXPECT_EQ(e->evaluate(15), 4.0f);
}

TEST(EnvelopeMends, RepeatCountBeyond32Bits) {
    Ref<Envelope> e = ramp(BehaviorOffsetRepeat, BehaviorOffsetRepeat);
    // The ramp now rises by 1 over each span of 1, so under offset repeat the value equals the
    // time, and 3e9 needs a repeat count above the signed 32-bit limit.
    e->scaleTime(0, 0.1f); // span 1
    EXPECT_FLOAT_EQ(e->evaluate(3e9f), 3e9f);
    EXPECT_FLOAT_EQ(e->evaluate(-3e9f), -3e9f);
    int64_t n = 0;
    Envelope::range(1e6f, 0, 1e-6f, &n);
    // 1e6 / 1e-6 is about 1e12 spans, well above 2^38, which is about 2.7e11.
    EXPECT_GT(n, int64_t(1) << 38);
}

TEST(EnvelopeMends, RepeatOverASpanTooShortToCountInStaysFinite) {
    // 1 / 1e-39 overflows: the wrap would give -infinity and the curve NaN.
    for (int32_t behaviour : {BehaviorRepeat, BehaviorOscillate, BehaviorOffsetRepeat}) {
        Ref<Envelope> e = envelope({makeTCBKey(1, 0, 0, 0, 0), makeTCBKey(2, 1e-39f, 0, 0, 0)}, behaviour,
                                   behaviour);
        EXPECT_EQ(e->evaluate(1), 1.0f) << behaviour;
        EXPECT_EQ(e->evaluate(-1), 1.0f) << behaviour;
    }
    // Starts at 7 to show that the count is set to 0 even when the time cannot be wrapped.
    int64_t n = 7;
    EXPECT_EQ(Envelope::range(std::numeric_limits<float>::infinity(), 2, 3, &n), 2.0f);
    EXPECT_EQ(n, 0);
}

TEST(EnvelopeMends, EmptyEnvelopeHasStartAndEndZero) {
    Ref<Envelope> e(new Envelope);
    EXPECT_EQ(e->getStartTime(), 0.0f);
    EXPECT_EQ(e->getEndTime(), 0.0f);
    // Both values are 0, so the results 2 and 5 can come only from the key times.
    e->addKey(makeLinearKey(0, 2));
    e->addKey(makeLinearKey(0, 5));
    EXPECT_EQ(e->getStartTime(), 2.0f);
    EXPECT_EQ(e->getEndTime(), 5.0f);
}

// The end segments have no length and so no slope to extend. The curve holds the very first value,
// 1, and the very last, 4.
TEST(EnvelopeMends, LinearExtrapolationOverEndKeysAtOneTime) {
    Ref<Envelope> e =
        envelope({makeLinearKey(1, 0), makeLinearKey(2, 0), makeLinearKey(3, 5), makeLinearKey(4, 5)},
                 BehaviorLinear, BehaviorLinear);
    EXPECT_EQ(e->evaluate(-1), 1.0f);
    EXPECT_EQ(e->evaluate(6), 4.0f);
}

TEST(EnvelopeMends, MirroredTimeBeforeKeysAtOneTime) {
    // Keys at 2, 2 and 10: 17 wraps to 9 and mirrors to 8 - 9 = -1, before the
    // first segment, which has no length.
    Ref<Envelope> e = envelope({makeLinearKey(0, 2), makeLinearKey(1, 2), makeLinearKey(5, 10)},
                               BehaviorConstant, BehaviorOscillate);
    // The first key's value is returned, since interpolating would divide by the segment's zero
    // length.
    EXPECT_EQ(e->evaluate(17), 0.0f);
}

// ---- many keys

// The segment walk of the key list, on linear keys: what evaluation must match.
float walkLinear(const std::vector<std::pair<float, float>>& keys, float t) {
    size_t i = 0;
    // The strict comparison stops at the earliest segment that ends at or after t, so among keys
    // at one time the earlier one gives the value.
    while (i + 1 < keys.size() && keys[i + 1].first < t)
        ++i;
    // Times on a key return the stored value directly, which avoids rounding and also a division
    // by zero between keys at the same time.
    if (t == keys[i].first || i + 1 == keys.size())
        return keys[i].second;
    if (t == keys[i + 1].first)
        return keys[i + 1].second;
    // The results are compared for exact equality, so rewriting this in another algebraically
    // equal form may change the last bit and fail the test.
    const float u = (t - keys[i].first) / (keys[i + 1].first - keys[i].first);
    return keys[i].second + u * (keys[i + 1].second - keys[i].second);
}

TEST(Envelope, ManyKeysEvaluateAsTheWalk) {
    // Times 2, 3, ... with some repeated; values vary so that any other segment shows.
    std::vector<std::pair<float, float>> keys;
    Ref<Envelope> e(new Envelope);
    e->setBehaviors(BehaviorOscillate, BehaviorOscillate);
    for (int i = 0; i < 200; ++i) {
        // Every tenth key repeats the time before it: i = 9 and i = 10 both give 11. The last key,
        // i = 199, lies at 2 + 180 = 182.
        const float t = 2.0f + float(i - i / 10);
        const float v = float((i * 37) % 23);
        keys.emplace_back(t, v);
        e->addKey(makeLinearKey(v, t));
    }
    std::vector<float> samples;
    for (float t = 0; t < 400; t += 0.37f) // forward as frames, across repeats
        samples.push_back(t);
    for (float t = 200; t > 0; t -= 0.5f) // backward, landing on key times
        samples.push_back(t);
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i)
        samples.push_back(std::uniform_real_distribution<float>(-300, 500)(rng));
    for (const auto& [t, v] : keys)
        samples.push_back(t);

    // Captures keys by reference, so the time edits further down are followed without building it
    // again.
    auto expected = [&](float t) {
        const float first = keys.front().first;
        const float span = keys.back().first - first;
        // Times within the keys must skip the wrap: 182, the last time, would otherwise wrap to 2
        // and mirror to 178.
        if (t >= first && t <= first + span)
            return walkLinear(keys, t);
        int64_t n = 0;
        float w = Envelope::range(t, first, first + span, &n);
        if (n % 2 != 0)
            w = span - w; // mirrored times may fall before the first key
        return walkLinear(keys, w);
    };
    for (float t : samples)
        ASSERT_EQ(e->evaluate(t), expected(t)) << "t = " << t;

    // Times changed in place, announced or not, are followed.
    e->getKey(99)->time += 0.25f;
    keys[98].first += 0.25f;
    EXPECT_EQ(e->evaluate(keys[98].first - 0.1f), expected(keys[98].first - 0.1f));
    // Halving these times is exact in floating point, so the order and the ties survive and both
    // copies stay equal.
    for (auto& [t, v] : keys)
        t *= 0.5f;
    for (EnvelopeKey* k = e->getFirstKey(); k; k = k->next)
        k->time *= 0.5f;
    // Announces the change made directly through the key pointers; the single edit above was
    // checked without this call.
    e->keysChanged();
    for (float t : samples)
        ASSERT_EQ(e->evaluate(t * 0.5f), expected(t * 0.5f)) << "t = " << t * 0.5f;
}

} // namespace
