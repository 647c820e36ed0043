/*
 * Checks the periodic, random and spectrum functions by value, by setter limits and by their
 * stored bytes. Helpers build records as raw byte strings and read them into fresh objects, so a
 * test can give a function numbers that its setters would change. Expected values are worked out
 * by hand or taken from a second object that reaches the same state another way. The noise source,
 * spectrum buffer, class registry, content total, frame budget and log are shared, so tests
 * prepare the ones they measure before evaluating.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "math/Classes.h"
#include "math/Functions.h"
#include "math/Perlin.h"
#include "math/SpectrumFunctions.h"
#include "tests/support/ErrorText.h"
#include "tests/support/Spectrum.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::string_literals;
using namespace Math;
using Core::Ref;
using TestSupport::errorOf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives the number's four bytes as they lie in memory. The explicit length matters: i32(0) is four
// zero bytes, and a constructor taking only the pointer would stop at the first.
std::string i32(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string f32(float v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Records after the mode, in stream order.
std::string waveRecord(float min, float max, float frequency, float phase, float pause)
{
    return i32(0) + f32(min) + f32(max) + f32(frequency) + f32(phase) + f32(pause);
}
std::string fftRecord(int32_t bin, int32_t history, float scale = 1, float offset = 0)
{
    return i32(0) + i32(bin) + i32(history) + f32(scale) + f32(offset);
}
std::string sectionRecord(int32_t first, int32_t count, int32_t history, float scale = 1, float offset = 0)
{
    return i32(0) + i32(first) + i32(count) + i32(history) + f32(scale) + f32(offset);
}

// Reads a record straight into a new T, without the type name that Core::readObject expects in
// front. The stream check catches a record that is too short, but bytes left over go unnoticed
// here.
template <class T>
Ref<T> readRecord(const std::string& record)
{
    std::istringstream in(record);
    Ref<T> f(new T);
    f->read(in);
    EXPECT_TRUE(in) << "record cut short";
    return f;
}

struct WaveKind {
    const char* name;
    std::function<Ref<PeriodicFunction>()> make;
};

const std::vector<WaveKind>& waveKinds()
{
    static const std::vector<WaveKind> kinds = {
        {"SinusFunction", [] { return Ref<PeriodicFunction>(new SinusFunction); }},
        {"SawToothFunction", [] { return Ref<PeriodicFunction>(new SawToothFunction); }},
        {"InvSawToothFunction", [] { return Ref<PeriodicFunction>(new InvSawToothFunction); }},
        {"TriangleFunction", [] { return Ref<PeriodicFunction>(new TriangleFunction); }},
        {"QuadFunction", [] { return Ref<PeriodicFunction>(new QuadFunction); }},
    };
    return kinds;
}

// Finds the maker by name and fills the object through read, not the setters, so a frequency of 0
// or a pause of 1.5 arrives as stored. An unknown name records a test failure and returns an empty
// Ref.
Ref<PeriodicFunction> wave(const char* name, float min = 0, float max = 1, float frequency = 1, float phase = 0,
                           float pause = 0)
{
    for (const WaveKind& k : waveKinds())
        if (std::string(k.name) == name) {
            Ref<PeriodicFunction> w = k.make();
            std::istringstream in(waveRecord(min, max, frequency, phase, pause));
            w->read(in);
            return w;
        }
    ADD_FAILURE() << "no wave " << name;
    return {};
}

float* spectrum() { return TestSupport::testSpectrum(); }

// ---- wrap

TEST(Wrap, MovesByWholeSpansIntoTheRange)
{
    // Both ends belong to the range: 1 in 0..1 stays 1, and -1 goes up to 1, not 0. Otherwise
    // whole spans are added or taken away: 9 in 2..4 becomes 9 - 3 x 2 = 3.
    struct Case {
        float lo, hi, v, expected;
    };
    for (const Case& c : {Case{0, 1, 0.25f, 0.25f}, Case{0, 1, 1, 1}, Case{0, 1, 0, 0}, Case{0, 1, 2.5f, 0.5f},
                          Case{0, 1, -0.25f, 0.75f}, Case{0, 1, -1, 1}, Case{2, 4, 9, 3}, Case{2, 4, -1, 3},
                          Case{-1, 1, 5.5f, -0.5f}})
        EXPECT_EQ(wrap(c.lo, c.hi, c.v), c.expected) << c.lo << ".." << c.hi << " v " << c.v;
}

// ---- periodic waves

TEST(PeriodicFunction, ValuesAtChosenTimes)
{
    struct Case {
        Ref<PeriodicFunction> f;
        float t, expected;
    };
    // To work out a row, reduce the time to its place in the period, apply the shape, then scale
    // to min and max. With frequency 2 the period is 0.5, so time 0.625 lies 0.125 into it, a
    // quarter of the way, and the sawtooth gives 0.25. With pause 0.5 time 0.25 is half of the
    // active part, giving 0.5.
    const std::vector<Case> cases = {
        // A cosine bell over the period, repeated in both directions.
        {wave("SinusFunction"), 0, 0}, {wave("SinusFunction"), 0.25f, 0.5f}, {wave("SinusFunction"), 0.5f, 1},
        {wave("SinusFunction"), 0.75f, 0.5f}, {wave("SinusFunction"), 1.25f, 0.5f},
        {wave("SinusFunction"), -0.5f, 1}, {wave("SinusFunction", 2, 6), 0.5f, 6},
        {wave("SawToothFunction"), 0, 0}, {wave("SawToothFunction"), 0.25f, 0.25f},
        {wave("SawToothFunction"), 1.75f, 0.75f}, {wave("SawToothFunction", -1, 1), 0.25f, -0.5f},
        {wave("InvSawToothFunction"), 0, 1}, {wave("InvSawToothFunction"), 0.5f, 0.5f},
        {wave("InvSawToothFunction"), -0.25f, 0.25f},
        {wave("TriangleFunction"), 0.25f, 0.5f}, {wave("TriangleFunction"), 0.5f, 1},
        {wave("TriangleFunction"), 0.75f, 0.5f},
        {wave("QuadFunction"), 0, 0}, {wave("QuadFunction"), 0.49f, 0}, {wave("QuadFunction"), 0.5f, 1},
        {wave("QuadFunction"), 0.99f, 1}, {wave("QuadFunction"), 1.2f, 0}, {wave("QuadFunction", 3, 5), 2.7f, 5},
        // Two periods per beat.
        {wave("SawToothFunction", 0, 1, 2), 0.25f, 0.5f}, {wave("SawToothFunction", 0, 1, 2), 0.625f, 0.25f},
        {wave("TriangleFunction", 0, 1, 2), 0.25f, 1}, {wave("QuadFunction", 0, 1, 2), 0.3f, 1},
        // Pause 0.5: the active half is squeezed into the first half period.
        {wave("SinusFunction", 0, 1, 1, 0, 0.5f), 0.25f, 1}, {wave("SawToothFunction", 0, 1, 1, 0, 0.5f), 0.5f, 1},
        {wave("SawToothFunction", 0, 1, 1, 0, 0.5f), 0.25f, 0.5f},
        {wave("InvSawToothFunction", 0, 1, 1, 0, 0.5f), 0.125f, 0.75f},
        {wave("TriangleFunction", 0, 1, 1, 0, 0.5f), 0.25f, 1}, {wave("QuadFunction", 0, 1, 1, 0, 0.5f), 0.3f, 1},
        {wave("QuadFunction", 0, 1, 1, 0, 0.5f), 0.5f, 0}, // the very end of the active part
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(cases[i].f->evaluate(cases[i].t), cases[i].expected, 1e-6f) << "case " << i;
}

TEST(PeriodicFunction, PauseRestsAtMinAndPhaseShiftsByPeriods)
{
    for (const WaveKind& k : waveKinds()) {
        Ref<PeriodicFunction> paused = wave(k.name, 2, 5, 1, 0, 0.5f);
        for (float t : {0.51f, 0.6f, 0.9f, 0.99f, 1.7f})
            EXPECT_EQ(paused->evaluate(t), 2.0f) << k.name << " t " << t;

        // Phase counts in periods, not beats: at frequency 2 the period is 0.5, so a phase of 0.25
        // moves the wave by 0.25 x 0.5 = 0.125 beats, the amount added to the plain wave's time.
        Ref<PeriodicFunction> shifted = wave(k.name, 0, 1, 2, 0.25f);
        Ref<PeriodicFunction> plain = wave(k.name, 0, 1, 2);
        for (float t : {0.0f, 0.1f, 0.3f, 0.4f, 1.05f})
            EXPECT_FLOAT_EQ(shifted->evaluate(t), plain->evaluate(t + 0.125f)) << k.name << " t " << t;
    }
}

TEST(PeriodicFunction, ShapeFollowsTheFrequencyInUse)
{
    // One object evaluated at changing frequencies matches fresh ones each time.
    for (const WaveKind& k : waveKinds()) {
        // make leaves min 0, max 1, phase 0 and pause 0, the defaults the factory test checks, so
        // only the frequency could separate this object from the fresh one.
        Ref<PeriodicFunction> f = k.make();
        for (float frequency : {1.0f, 4.0f, 0.5f, 4.0f}) {
            f->setFrequency(frequency);
            Ref<PeriodicFunction> fresh = wave(k.name, 0, 1, frequency);
            for (float t : {0.05f, 0.15f, 0.2f, 0.6f, 1.3f})
                EXPECT_EQ(f->evaluate(t), fresh->evaluate(t)) << k.name << " frequency " << frequency << " t " << t;
        }
    }
    Ref<PeriodicFunction> saw(new SawToothFunction);
    saw->setFrequency(4);
    EXPECT_FLOAT_EQ(saw->evaluate(0.125f), 0.5f);
}

TEST(PeriodicFunction, SettersKeepTheirLimits)
{
    Ref<PeriodicFunction> f(new TriangleFunction);
    struct Case {
        float in, frequency, pause;
    };
    // One input goes to both setters, which have different limits. 2.5 is kept as a frequency but
    // cut to 1 as a pause; -0.5 becomes frequency 0.001 and pause 0. Infinity falls to 0.001 as a
    // frequency, yet as a pause it is simply above 1.
    for (const Case& c : {Case{0, 0.001f, 0}, Case{-3, 0.001f, 0}, Case{2.5f, 2.5f, 1}, Case{0.3f, 0.3f, 0.3f},
                          Case{-0.5f, 0.001f, 0}, Case{kInf, 0.001f, 1}, Case{kNaN, 0.001f, kNaN}}) {
        f->setFrequency(c.in);
        f->setPause(c.in);
        EXPECT_EQ(f->getFrequency(), c.frequency) << c.in;
        // NaN is unequal even to itself, so the last row can check only the frequency.
        if (!std::isnan(c.pause)) {
            EXPECT_EQ(f->getPause(), c.pause) << c.in;
        }
    }
    Ref<RandomFunction> r(new RandomFunction);
    r->setPeriod(-1);
    EXPECT_EQ(r->getPeriod(), 0.001f);
    r->setPeriod(0);
    EXPECT_EQ(r->getPeriod(), 0.001f);
    r->setPeriod(3);
    EXPECT_EQ(r->getPeriod(), 3.0f);
}

// ---- random

TEST(RandomFunction, SmoothNoiseBetweenMinAndMax)
{
    Perlin::instance().init(77);
    Ref<RandomFunction> f(new RandomFunction);
    f->setMin(2);
    f->setMax(4);
    f->setPeriod(0.5f);
    f->setPhase(0.3f);
    std::vector<float> seen;
    for (float t : {0.0f, 0.37f, 1.5f, 2.2f, 10.1f, -3.3f}) {
        // The noise is taken at t / period + phase: time 1.5 gives 1.5 / 0.5 + 0.3 = 3.3. Noise
        // from -1 to 1 is then spread over min to max, so 0 gives 3 and 1 gives 4.
        const float n = Perlin::instance().noise1(t / 0.5f + 0.3f);
        const float v = f->evaluate(t);
        EXPECT_EQ(v, 2.0f + 2.0f * (n * 0.5f + 0.5f)) << t;
        EXPECT_EQ(f->evaluate(t), v) << "the same for the same time";
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 4.0f);
        seen.push_back(v);
    }
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[1], 3.0f) << "noise is 0 everywhere: the test would prove nothing";
}

// ---- spectrum

TEST(SpectrumFunction, OneBinScaledAndAveraged)
{
    spectrum()[5] = 2;
    Ref<FFTFunction> f(new FFTFunction);
    EXPECT_EQ(f->setBin(5), 5);
    f->setScale(3);
    f->setOffset(1);
    EXPECT_EQ(f->evaluate(0), 7.0f);
    EXPECT_EQ(f->evaluate(100), 7.0f) << "no history: no state";

    // The zero-filled history counts from the start.
    f->setScale(1);
    f->setOffset(0);
    f->setHistoryLength(3);
    // Each evaluation pushes a result, even at an unchanged time, and the sum is divided by the
    // full length: 3/3 = 1, (3 + 6)/3 = 3, 18/3 = 6. Then 0 pushes the 3 out: (6 + 9 + 0)/3 = 5.
    for (auto [in, out] : {std::pair{3.0f, 1.0f}, {6.0f, 3.0f}, {9.0f, 6.0f}, {0.0f, 5.0f}}) {
        spectrum()[5] = in;
        EXPECT_EQ(f->evaluate(0), out) << in;
    }
    // Results of -1 or less stay out; with none left the result is unaveraged.
    f->setHistoryLength(2);
    // 4 averages with a zero entry to 2. -3 is skipped in the mean but still takes a place, so 4
    // stands alone. Then -1 pushes the 4 out, the history holds -3 and -1, and the plain result
    // comes back. Last, 0.5 has only the skipped -5 beside it.
    for (auto [in, out] : {std::pair{4.0f, 2.0f}, {-3.0f, 4.0f}, {-1.0f, -1.0f}, {-5.0f, -5.0f}, {0.5f, 0.5f}}) {
        spectrum()[5] = in;
        EXPECT_EQ(f->evaluate(0), out) << in;
    }
}

TEST(SpectrumFunction, SectionMeanOverItsBins)
{
    for (int i = 0; i < Core::kSpectrumSize; ++i)
        spectrum()[i] = static_cast<float>(i % 7);
    Ref<FFTSectionFunction> f(new FFTSectionFunction);
    EXPECT_EQ(f->setFirstBin(2), 2);
    EXPECT_EQ(f->setBinCount(3), 3);
    f->setScale(2);
    f->setOffset(1);
    EXPECT_EQ(f->evaluate(0), 7.0f); // (2 + 3 + 4) / 3 x 2 + 1

    // Cut at the last bin, still divided by the whole count.
    spectrum()[510] = 2;
    spectrum()[511] = 6;
    // Of the four bins asked for, two exist: (2 + 6) / 4 = 2. Dividing by two would give 4.
    Ref<FFTSectionFunction> end = readRecord<FFTSectionFunction>(sectionRecord(510, 4, 0));
    EXPECT_EQ(end->evaluate(0), 2.0f);

    Ref<FFTSectionFunction> averaged = readRecord<FFTSectionFunction>(sectionRecord(510, 2, 2));
    EXPECT_EQ(averaged->evaluate(0), 2.0f);
    EXPECT_EQ(averaged->evaluate(0), 4.0f);
}

TEST(SpectrumFunction, SettersKeepTheirLimits)
{
    Ref<FFTFunction> f(new FFTFunction);
    Ref<FFTSectionFunction> s(new FFTSectionFunction);
    struct Case {
        int32_t in, bin, count, history;
    };
    // Bins are held to 0..511 and histories to 0..kMaxHistory, while a bin count has a floor of 1
    // and no ceiling, so INT32_MAX comes back unchanged. The row for 512 needs kMaxHistory to be
    // at least 512.
    for (const Case& c : {Case{-1, 0, 1, 0}, Case{0, 0, 1, 0}, Case{511, 511, 511, 511}, Case{512, 511, 512, 512},
                          Case{INT32_MIN, 0, 1, 0}, Case{INT32_MAX, 511, INT32_MAX, SpectrumFunction::kMaxHistory}}) {
        EXPECT_EQ(f->setBin(c.in), c.bin) << c.in;
        EXPECT_EQ(f->getBin(), c.bin) << c.in;
        EXPECT_EQ(s->setFirstBin(c.in), c.bin) << c.in;
        EXPECT_EQ(s->setBinCount(c.in), c.count) << c.in;
        EXPECT_EQ(s->getBinCount(), c.count) << c.in;
        f->setHistoryLength(c.in);
        EXPECT_EQ(f->getHistoryLength(), c.history) << c.in;
    }
}

TEST(SpectrumFunction, AveragesKeepTheirOrderOldestFirst)
{
    // Float sums depend on their order: 1e8 first swallows both 4s, which
    // together would not be lost. Five results through a history of three.
    Ref<FFTFunction> f(new FFTFunction);
    f->setHistoryLength(3);
    for (float in : {2.0f, 3.0f, 1e8f, 4.0f}) {
        spectrum()[0] = in;
        f->evaluate(0);
    }
    // This fifth result leaves 1e8, 4, 4 in the history. Floats near 1e8 are 8 apart, so 1e8 + 4
    // rounds back to 1e8, both times. In a ring of three places the 4s overwrite the first two, so
    // adding place by place would give 8 + 1e8 and another quotient.
    spectrum()[0] = 4;
    EXPECT_EQ(f->evaluate(0), 1e8f / 3.0f);
}

// A history is built at the first evaluation, not at the read, and charged to
// the content total; past the total it is not built, with one log line, and
// the function gives its scaled and offset value unaveraged.
TEST(SpectrumFunction, HistoriesAreChargedToTheContentTotal)
{
    // readObject needs the stored type names registered. The log is opened before anything can be
    // refused, because the test reads it back from log.txt.
    Math::registerClasses();
    Core::Log::instance().open();
    spectrum()[0] = 8;
    const int64_t before = Core::contentBytesHeld();
    const int64_t bytes = int64_t(SpectrumFunction::kMaxHistory) * int64_t(sizeof(float));
    struct Case {
        const char* name;
        std::string record;
    };
    for (const Case& c : {Case{"FFTFunction", fftRecord(0, SpectrumFunction::kMaxHistory, 2, 1)},
                          Case{"FFTSectionFunction", sectionRecord(0, 1, SpectrumFunction::kMaxHistory, 2, 1)}}) {
        {
            // The inner block ends the object's life before the loop's last check, which expects
            // the bytes to be given back. The zero byte ends the type name in the stream.
            std::istringstream in(c.name + "\0"s + c.record);
            const Ref<Core::Function> f = Core::readObject<Core::Function>(in);
            EXPECT_EQ(Core::contentBytesHeld(), before) << c.name << " read";
            EXPECT_EQ(f->evaluate(0), 17.0f / float(SpectrumFunction::kMaxHistory)) << c.name;
            EXPECT_EQ(Core::contentBytesHeld(), before + bytes) << c.name << " used";
        }
        EXPECT_EQ(Core::contentBytesHeld(), before) << c.name << " gone";
    }

    Core::ContentCharge others;
    // Leaves bytes - 1 free, one too few for a full history. With a total of 100, 10 held before
    // and a history of 20, this takes 71, so 81 are held and 19 remain.
    ASSERT_TRUE(others.take(Core::kContentBytes - before - bytes + 1, "other content"));
    Ref<FFTFunction> refused = readRecord<FFTFunction>(fftRecord(0, SpectrumFunction::kMaxHistory, 2, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(refused->evaluate(0), 17.0f) << i;
    EXPECT_EQ(Core::contentBytesHeld(), Core::kContentBytes - bytes + 1);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(TestSupport::countOf(log, "content budget: spectrum function history"), 1u) << log;
    // Refused for good, until its history is set afresh.
    others.release();
    // There is room again by now, so an unaveraged 17 shows that the function does not try again
    // on its own. With the new length of 2 the average is (0 + 17) / 2 = 8.5.
    EXPECT_EQ(refused->evaluate(0), 17.0f);
    refused->setHistoryLength(2);
    EXPECT_EQ(refused->evaluate(0), 8.5f);
    EXPECT_EQ(Core::contentBytesHeld(), before + 2 * int64_t(sizeof(float)));
}

// All spectrum functions' averages of a frame share a budget of history
// entries. One held back still pushes its result and gives its last average;
// its turn comes in the next frame.
TEST(SpectrumFunction, AveragesTakeTurnsAtTheFrameBudget)
{
    Core::FrameBudget::resetAll();
    spectrum()[0] = 1;
    const float n = float(SpectrumFunction::kMaxHistory);
    Ref<FFTFunction> f(new FFTFunction);
    f->setHistoryLength(SpectrumFunction::kMaxHistory);
    // The k-th result averages k entries.
    int64_t granted = 0, spent = 0;
    // Counts the averages that fit the budget when they cost 1, 2, 3 ... entries. A budget of 10
    // would stop the loop at granted 4 and spent 10, as the fifth needs 5 more.
    while (spent + granted + 1 <= SpectrumFunction::kFrameEntries)
        spent += ++granted;
    // Time 1 throughout keeps these evaluations in one frame. Up to granted, the sum of ones is k;
    // the three after that repeat the last average.
    for (int64_t k = 1; k <= granted + 3; ++k) {
        const float v = f->evaluate(1);
        ASSERT_EQ(v, float(std::min(k, granted)) / n) << k;
    }
    // A new time opens a new frame. The sum counts granted + 4 results, so the three held back
    // were pushed all the same.
    EXPECT_EQ(f->evaluate(2), float(granted + 4) / n);
}

// ---- factory and records

TEST(FunctionRecords, FactoryCreatesEveryNameWithItsDefaults)
{
    Math::registerClasses();
    // Hides the helper wave() inside this test. It is the record that all five wave kinds write
    // when nothing has been set.
    const std::string wave = waveRecord(0, 1, 1, 0, 0);
    struct Case {
        const char* name;
        std::string record;
    };
    for (const Case& c : {Case{"RandomFunction", i32(0) + f32(0) + f32(1) + f32(1)}, Case{"SinusFunction", wave},
                          Case{"SawToothFunction", wave}, Case{"InvSawToothFunction", wave},
                          Case{"TriangleFunction", wave}, Case{"QuadFunction", wave},
                          Case{"FFTFunction", fftRecord(0, 0)}, Case{"FFTSectionFunction", sectionRecord(0, 1, 0)}}) {
        Ref<Core::Function> f = Core::refCast<Core::Function>(Core::Factory::instance().create(c.name));
        ASSERT_TRUE(f) << c.name;
        std::ostringstream out;
        Core::writeObject(out, f); // under the name its type is registered with
        EXPECT_EQ(out.str(), c.name + "\0"s + c.record) << c.name;
    }
    Ref<Core::Function> quad = Core::refCast<Core::Function>(Core::Factory::instance().create("QuadFunction"));
    EXPECT_EQ(quad->evaluate(0.25f), 0.0f);
    EXPECT_EQ(quad->evaluate(0.75f), 1.0f);
}

TEST(FunctionRecords, StoredNumbersComeBackAsRead)
{
    Math::registerClasses();
    // Numbers the setters would change are read and written as they are.
    const std::vector<std::string> records = {
        "RandomFunction\0"s + i32(2) + f32(-1) + f32(3) + f32(-4),
        "SinusFunction\0"s + i32(1) + f32(5) + f32(-5) + f32(-2) + f32(0.25f) + f32(1.5f),
        "SawToothFunction\0"s + i32(2) + f32(0) + f32(1) + f32(0) + f32(kNaN) + f32(-1),
        "InvSawToothFunction\0"s + waveRecord(1, 2, 3, 4, 5),
        "TriangleFunction\0"s + waveRecord(0, 1, kInf, 0, 0),
        "QuadFunction\0"s + i32(9) + f32(0) + f32(1) + f32(1e-39f) + f32(0) + f32(0.5f),
        "FFTFunction\0"s + i32(1) + i32(600) + i32(4) + f32(2) + f32(-1),
        "FFTSectionFunction\0"s + i32(0) + i32(-3) + i32(0) + i32(65536) + f32(0.5f) + f32(7),
    };
    for (const std::string& record : records) {
        std::istringstream in(record);
        Ref<Core::Function> f = Core::readObject<Core::Function>(in);
        // Reaching the end proves that read took the entire record. c_str() stops at the first
        // zero byte, so the message shows just the type name.
        EXPECT_EQ(in.peek(), EOF) << record.c_str();
        std::ostringstream out;
        Core::writeObject(out, f);
        EXPECT_EQ(out.str(), record) << record.c_str();
    }

    // Frequency comes before phase in the record; the random phase is not stored.
    Ref<PeriodicFunction> w = readRecord<SinusFunction>(waveRecord(1, 2, 3, 4, 0.5f));
    EXPECT_EQ(w->getFrequency(), 3.0f);
    EXPECT_EQ(w->getPhase(), 4.0f);
    Ref<RandomFunction> r(new RandomFunction);
    r->setPhase(0.5f);
    std::ostringstream out;
    r->write(out);
    EXPECT_EQ(out.str(), i32(0) + f32(0) + f32(1) + f32(1));
}

TEST(FunctionRecords, ReadingAHistoryStartsItAfresh)
{
    spectrum()[0] = 8;
    Ref<FFTFunction> f = readRecord<FFTFunction>(fftRecord(0, 2));
    EXPECT_EQ(f->evaluate(0), 4.0f);
    EXPECT_EQ(f->evaluate(0), 8.0f);
    std::istringstream in(fftRecord(0, 4));
    f->read(in);
    // Zeros and one 8 give 8 / 4 = 2. Had the two old 8s been carried over, it would be 24 / 4 =
    // 6.
    EXPECT_EQ(f->evaluate(0), 2.0f);
    std::istringstream off(fftRecord(0, 0));
    f->read(off);
    EXPECT_EQ(f->evaluate(0), 8.0f);
}

// ---- mended faults

TEST(FunctionMends, UnusableFrequencyEvaluatesAsTheSetterWouldKeepIt)
{
    // A stored frequency of 0, below 0, NaN or infinite runs as frequency 0.001
    // (period 1000, nearly still), as the setter keeps it; one so small that
    // the period overflows stays at the start of its period. The stored number
    // is written back as it was read.
    for (const WaveKind& k : waveKinds()) {
        Ref<PeriodicFunction> slow = wave(k.name, 0, 1, 0.001f);
        Ref<PeriodicFunction> start = wave(k.name, 0, 1, 1);
        for (float frequency : {0.0f, -1.0f, -kInf, kNaN, kInf, 1e-39f}) {
            Ref<PeriodicFunction> f = wave(k.name, 0, 1, frequency);
            // f holds the number as stored, set has it passed through the setter; both must then
            // run like the slow wave.
            Ref<PeriodicFunction> set = k.make();
            set->setFrequency(frequency);
            // In a period of 1000 the times 260 and 700 lie at 0.26 and 0.7. They are not mirror
            // images about the middle, where the symmetric sinus and triangle waves would give
            // equal values.
            for (float t : {0.0002f, 0.0007f, 5.0126f, 260.0f, 700.0f}) {
                // 1 / 1e-39 is above the largest float, about 3.4e38, so the period is infinite
                // and every time sits at its start. The setter's object is not compared here.
                if (frequency == 1e-39f) {
                    EXPECT_NEAR(f->evaluate(t), start->evaluate(0), 1e-6f) << k.name << " t " << t;
                    continue;
                }
                const float expected = slow->evaluate(t);
                EXPECT_EQ(f->evaluate(t), expected) << k.name << " frequency " << frequency << " t " << t;
                EXPECT_EQ(set->evaluate(t), expected) << k.name << " set " << frequency << " t " << t;
            }
            std::ostringstream out;
            f->write(out);
            EXPECT_EQ(out.str(), waveRecord(0, 1, frequency, 0, 0)) << k.name << " frequency " << frequency;
        }
        // Nearly still is not still: the slow wave moves over its period.
        EXPECT_NE(slow->evaluate(260.0f), slow->evaluate(700.0f)) << k.name;
    }
    // A random function's period of 0 or less (or NaN) likewise.
    Perlin::instance().init(5);
    Ref<RandomFunction> reference(new RandomFunction);
    reference->setPeriod(0.001f);
    for (float period : {0.0f, -2.0f, kNaN})
        for (float t : {0.0003f, 0.0016f, 0.0421f}) {
            Ref<RandomFunction> f = readRecord<RandomFunction>(i32(0) + f32(0) + f32(1) + f32(period));
            EXPECT_EQ(f->evaluate(t), reference->evaluate(t)) << "period " << period << " t " << t;
            EXPECT_NE(f->evaluate(t), 0.5f) << "noise 0 would prove nothing";
        }
}

TEST(FunctionMends, NoActivePartRestsAtMin)
{
    // Pause 1 through the setter, and stored pauses beyond it or NaN: min at
    // every time, also at the very start of a period (0 / 0 before).
    for (const WaveKind& k : waveKinds())
        for (float pause : {1.0f, 1.5f, kNaN})
            for (float t : {0.0f, 1.0f, 0.5f, -2.0f}) {
                // At 0, 1 and -2 a period has just begun. With pause 1 the time within it and the
                // active length are then both 0, so their quotient cannot be used.
                Ref<PeriodicFunction> f = wave(k.name, 2, 5, 1, 0, pause);
                EXPECT_EQ(f->evaluate(t), 2.0f) << k.name << " pause " << pause << " t " << t;
                // The new object goes through the setter instead. Its max is still the default 1,
                // below min, which must not matter while the wave rests.
                f = k.make();
                f->setMin(2);
                f->setPause(pause);
                EXPECT_EQ(f->evaluate(t), 2.0f) << k.name << " set pause " << pause << " t " << t;
            }
}

TEST(FunctionMends, TimeWithinThePeriodThatIsNotFiniteIsItsStart)
{
    // A NaN phase or time, or one that overflows the wrap, gives the value at
    // the start of a period, not NaN.
    for (const WaveKind& k : waveKinds()) {
        // The start is evaluated and not taken to be min, because the inverse sawtooth begins at
        // max, here 5.
        const float start = wave(k.name, 2, 5)->evaluate(0);
        EXPECT_EQ(wave(k.name, 2, 5, 1, kNaN)->evaluate(0.3f), start) << k.name;
        // The period is 1 / 1e-37 = 1e37 and the phase counts in periods, so the shift would be
        // 1e74, beyond the float range.
        EXPECT_EQ(wave(k.name, 2, 5, 1e-37f, 1e37f)->evaluate(0.3f), start) << k.name;
        EXPECT_EQ(wave(k.name, 2, 5)->evaluate(kNaN), start) << k.name;
        EXPECT_EQ(wave(k.name, 2, 5)->evaluate(kInf), start) << k.name;
        EXPECT_EQ(wave(k.name, 2, 5, 1000)->evaluate(3e38f), start) << k.name;
    }
    EXPECT_EQ(wrap(3, 3, 5), 3.0f) << "an empty span";
}

TEST(FunctionMends, StoredBinsStayInTheSpectrum)
{
    for (int i = 0; i < Core::kSpectrumSize; ++i)
        spectrum()[i] = static_cast<float>(i);
    struct Case {
        int32_t first, count;
        float expected;
    };
    // The first bin is brought into 0..511 and the count raised to at least 1. INT32_MIN with
    // count 2 thus means bins 0 and 1, (0 + 1) / 2 = 0.5. From bin 10 on, 502 bins with a mean of
    // 260.5 remain, divided by the full count of 2147483647.
    for (const Case& c : {Case{600, 1, 511}, Case{-5, 1, 0}, Case{INT32_MIN, 2, 0.5f}, Case{-3, 2, 0.5f},
                          Case{7, 0, 7}, Case{7, -4, 7}, Case{INT32_MAX, 1, 511},
                          // first + count passes the int32 range
                          Case{10, INT32_MAX, (10.0f + 511.0f) / 2.0f * 502.0f / 2147483647.0f},
                          Case{511, INT32_MAX, 511.0f / 2147483647.0f}}) {
        const float v = readRecord<FFTSectionFunction>(sectionRecord(c.first, c.count, 0))->evaluate(0);
        EXPECT_FLOAT_EQ(v, c.expected) << c.first << " x " << c.count;
        if (c.count == 1) {
            EXPECT_EQ(readRecord<FFTFunction>(fftRecord(c.first, 0))->evaluate(0), c.expected) << c.first;
        }
    }
}

TEST(FunctionMends, HistoryLengthBeyondItsBoundIsAReadError)
{
    Math::registerClasses();
    for (int32_t n : {-1, INT32_MIN, SpectrumFunction::kMaxHistory + 1, 1 << 30, INT32_MAX}) {
        for (const std::string& record :
             {"FFTFunction\0"s + fftRecord(0, n), "FFTSectionFunction\0"s + sectionRecord(0, 1, n)}) {
            std::istringstream in(record);
            EXPECT_EQ(errorOf([&] { Core::readObject<Core::Function>(in); }),
                      "unable to read spectrum history length")
                << n;
        }
    }
    // The longest length reads, and a longer one set in code is written as one
    // that reads back.
    Ref<FFTFunction> f = readRecord<FFTFunction>(fftRecord(3, SpectrumFunction::kMaxHistory));
    EXPECT_EQ(f->getHistoryLength(), SpectrumFunction::kMaxHistory);
    // The setter shortens the length where read raises an error, so both have to use the same
    // bound.
    f->setHistoryLength(100000);
    std::ostringstream out;
    f->write(out);
    EXPECT_EQ(out.str(), fftRecord(3, SpectrumFunction::kMaxHistory));
}

} // namespace
