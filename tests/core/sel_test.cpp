/*
 * Fixes what SEL expressions evaluate to, quirks included, and which texts are refused with which
 * message. setSource parses a text into a tree, and evaluate sets the time and returns the tree's
 * value; a text that cannot be parsed throws and leaves the earlier expression in place. Most
 * tests run tables through small helpers that build a new SEL for each text. The noise generator
 * and the test spectrum lie outside the SEL objects, so what one test sets there can be seen by a
 * later one in the same process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "core/SEL.h"
#include "math/Perlin.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Spectrum.h"

namespace {

using Core::SEL;

// A parse error is not caught here, so it leaves as an exception and fails the calling test.
float eval(const std::string& text, float time = 0.0f) {
    SEL sel;
    sel.setSource(text);
    return sel.evaluate(time);
}

// The fallback text equals no expected message, so a text that is wrongly accepted shows up as a
// plain mismatch.
std::string parseError(const std::string& text) {
    SEL sel;
    try {
        sel.setSource(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct ValueCase {
    const char* text;
    float time;
    float expected;
};

// Grouping to the right decides many of these values: 10-4-3 is 10-(4-3) = 9, 8/4/2 is 8/(4/2) = 4
// and 2*3%4 is 2*(3%4) = 6. Comparisons share the level of + and -, so 1+2<3 is 1+(2<3) = 2.
TEST(SEL, Values) {
    // beat rounds down rather than towards zero: at -0.25 it is -1 and beatfract is 0.75, so the
    // two still add up to the time. 16777217 is 2^24 + 1, which a float cannot hold.
    const ValueCase cases[] = {
        // identifiers
        {"time", 2.75f, 2.75f},
        {"beat", 2.75f, 2.0f},
        {"beatfract", 2.75f, 0.75f},
        {"beat", -0.25f, -1.0f},
        {"beatfract", -0.25f, 0.75f},
        {"pi", 0, 3.1415927f},
        {"e", 0, 2.7182817f},
        {"zero", 0, 0.0f},
        {"foo", 5, 0.0f},
        {"PI", 0, 0.0f}, // names are case-sensitive
        // precedence and grouping: one multiplicative level and one additive and
        // comparison level, both grouping to the right
        {"1 + 2 * 3", 0, 7.0f},
        {"2*3+1", 0, 7.0f},
        {"(1+2)*3", 0, 9.0f},
        {"10-4-3", 0, 9.0f},
        {"8/4/2", 0, 4.0f},
        {"2^3^2", 0, 512.0f},
        {"2*3%4", 0, 6.0f},
        {"10 % 3 ^ 2", 0, 1.0f},
        {"1+2<3", 0, 2.0f},
        {"1<2+3", 0, 1.0f},
        {"3<2<1", 0, 0.0f},
        {"((time+1)*(beat+2)-(time/3))*0.5", 1.5f, 3.5f},
        // operators
        {"1/0", 0, 0.0f},
        {"0/0", 0, 0.0f},
        {"5%3", 0, 2.0f},
        {"2^0.5", 0, 1.4142135f},
        {"2**3", 0, 8.0f},
        {"2 * * 3", 0, 8.0f},
        {"2*3", 0, 6.0f},
        // comparisons and conditionals
        {"3 > 2", 0, 1.0f},
        {"2 < 3", 0, 1.0f},
        {"3 <= 3", 0, 1.0f},
        {"2 >= 3", 0, 0.0f},
        {"2 == 2", 0, 1.0f},
        {"2 != 2", 0, 0.0f},
        {"sqrt(0-1) != sqrt(0-1)", 0, 1.0f},
        {"sqrt(0-1) == sqrt(0-1)", 0, 0.0f},
        {"sqrt(0-1) < 1", 0, 0.0f},
        {"if 0 then 1 else 2 endif", 0, 2.0f},
        {"if 0.5 then 1 else 2 endif", 0, 1.0f},
        {"if sqrt(0-1) then 1 else 2 endif", 0, 1.0f}, // NaN is true
        {"if beatfract < 0.5 then 1 else 0 endif", 3.25f, 1.0f},
        {"if beatfract < 0.5 then 1 else 0 endif", 3.75f, 0.0f},
        // built-ins: single-precision results of the C library on doubles
        {"sin(1)", 0, 0.84147096f},
        {"cos(1)", 0, 0.5403023f},
        {"tan(1)", 0, 1.5574077f},
        {"asin(0.5)", 0, 0.5235988f},
        {"acos(0.5)", 0, 1.0471976f},
        {"atan(1)", 0, 0.7853982f},
        {"log(2)", 0, 0.6931472f},
        {"exp(1)", 0, 2.7182817f},
        {"sqrt(2)", 0, 1.4142135f},
        {"floor(2.5)", 0, 2.0f},
        {"floor(0-2.5)", 0, -3.0f},
        {"ceil(2.5)", 0, 3.0f},
        {"abs(0-3)", 0, 3.0f},
        {"deg(pi)", 0, 180.0f},
        {"rad(180)", 0, 3.1415927f},
        {"default(time)", 7, 0.0f},
        {"foo(time)", 7, 0.0f},
        {"Sin(1)", 0, 0.0f},
        {"sin(time*3)*0.5+beat", 2.5f, static_cast<float>(std::sin(7.5)) * 0.5f + 2.0f},
        // numbers
        {".5", 0, 0.5f},
        {"1e-3", 0, 0.001f},
        {"1e+3", 0, 4.0f},  // the number "1e", then "+ 3"
        {"2.5.5", 0, 2.5f}, // 2.5, then an ignored .5
        {"1e5.5", 0, 100000.0f},
        {"0.1", 0, 0.1f},
        {"16777217", 0, 16777216.0f}, // through double, then to float
        // pinned quirks: no unary minus, missing operands read 0, trailing text ignored
        {"-1", 0, 0.0f},
        {"2*-1", 0, 0.0f},
        {"0-1", 0, -1.0f},
        {"2 + ", 0, 2.0f},
        {"   ", 0, 0.0f},
        {"1 2", 0, 1.0f},
        {"1 2 & [", 0, 1.0f},
        {"sin time", 0, 0.0f},
        {"then", 0, 0.0f},
        {"+(5)", 0, 0.0f}, // an operator before "(" is an unknown function
        {"1)", 0, 1.0f},
    };
    // The comparison is exact, so even a change in the last bit of a result fails. NaN results
    // cannot stand in this table, since NaN equals nothing.
    for (const ValueCase& c : cases)
        EXPECT_EQ(eval(c.text, c.time), c.expected) << '"' << c.text << "\" at " << c.time;
}

TEST(SEL, DomainErrorsGiveTheLibraryResult) {
    // Division by zero gives 0 in the table above, but the remainder by zero is NaN.
    for (const char* text : {"sqrt(0-1)", "log(0-1)", "asin(2)", "5%0", "(0-8)^0.5"})
        EXPECT_TRUE(std::isnan(eval(text))) << text;
    EXPECT_EQ(eval("log(0)"), -std::numeric_limits<float>::infinity());
    // 1e39 fits a double but is beyond the largest float, about 3.4e38, so it becomes infinity.
    EXPECT_EQ(eval("1e39"), std::numeric_limits<float>::infinity());
}

TEST(SEL, ErrorTexts) {
    // A single = or ! must be followed by =, and the message ends with the character found
    // instead: a space in the first case, nothing at the end of the text. Only the first byte of a
    // UTF-8 letter is shown. "2 & 3" fails because the token after 2 is read to look for an
    // operator, whereas "1 2 & [" in the table above stops at the second number and never reaches
    // the &.
    const std::pair<const char*, const char*> cases[] = {
        {"a = 1", "SEL Parser expected '=' got  "},
        {"a =", "SEL Parser expected '=' got "},
        {"1 !x", "SEL Parser expected '=' got x"},
        {"x_1", "SEL Parser got unknown token _"},
        {"sin(1,2)", "SEL Parser got unknown token ,"},
        {"2 & 3", "SEL Parser got unknown token &"},
        {"\xC3\xA9", "SEL Parser got unknown token \xC3"},
        {"(1+2", "SEL Parser expected ')' but got ''"},
        {"sin(1 2)", "SEL Parser expected ')' but got '2'"},
        {"if 1 2", "SEL Parser expected 'then' but got '2'"},
        {"if 1 then 2 endif", "SEL Parser expected 'else' but got 'endif'"},
        {"if 1 then 2 else 3", "SEL Parser expected 'endif' but got ''"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(parseError(text), message) << text;
    // A token megabytes long shows its start only.
    EXPECT_EQ(parseError("(1 " + std::string(1 << 20, 'x')),
              "SEL Parser expected ')' but got '" + std::string(64, 'x') + "...'");
}

TEST(SEL, NoTreeEmptyTextAndFailedRecompilation) {
    SEL sel;
    EXPECT_EQ(sel.evaluate(3.0f), 0.0f);
    sel.setSource("");
    EXPECT_EQ(sel.getTree(), nullptr);
    EXPECT_EQ(sel.evaluate(3.0f), 0.0f);

    sel.setSource("time");
    sel.setSource(""); // changes nothing
    EXPECT_EQ(sel.getSource(), "time");
    EXPECT_EQ(sel.evaluate(4.5f), 4.5f);

    // The failed text must replace neither the source nor the tree, so both still belong to
    // "time".
    EXPECT_THROW(sel.setSource("(time"), std::runtime_error);
    EXPECT_EQ(sel.getSource(), "time");
    EXPECT_EQ(sel.evaluate(5.5f), 5.5f);
    sel.setSource("beat*2");
    EXPECT_EQ(sel.evaluate(5.5f), 10.0f);
}

TEST(SEL, ExpressionsKeepTheirOwnIdentifiers) {
    SEL a, b;
    a.setSource("time");
    b.setSource("time");
    EXPECT_EQ(a.evaluate(1.0f), 1.0f);
    EXPECT_EQ(b.evaluate(2.0f), 2.0f);
    // Evaluating the tree directly uses the time last given to a. Identifiers shared between the
    // two would give b's 2.0 here.
    EXPECT_EQ(a.getTree()->evaluate(), 1.0f);
}

TEST(SEL, NoiseAndSpectrum) {
    EXPECT_EQ(eval("noise(time)", 0.5f), 0.0f); // before the noise is initialised
    // Nothing here undoes the initialisation, so the check above holds only if no earlier test in
    // the process has initialised the noise.
    Math::Perlin::instance().init(0);
    EXPECT_EQ(eval("noise(time)", 0.5f), Math::Perlin::instance().noise1(0.5f));
    EXPECT_NE(eval("noise(time)", 0.5f), 0.0f);

    EXPECT_EQ(eval("fft(12)"), 0.0f); // no source yet
    float* bins = TestSupport::testSpectrum();
    // Bin i holds i + 1, so no bin reads 0 and a result of 0 means the index was out of range.
    for (int i = 0; i < Core::kSpectrumSize; ++i)
        bins[i] = 1.0f + static_cast<float>(i);
    // The index is rounded to the nearest bin: -0.4 gives bin 0, while -0.6 gives -1 and 511.5
    // gives 512, both outside. 0.49999997 must stay at bin 0; adding 0.5 to it in single precision
    // would round up to 1 and pick the wrong bin.
    const std::pair<const char*, float> cases[] = {
        {"fft(12)", 13.0f},        {"fft(0)", 1.0f},         {"fft(0-0.4)", 1.0f}, {"fft(0-0.6)", 0.0f},
        {"fft(511.4)", 512.0f},    {"fft(511.5)", 0.0f},     {"fft(1e30)", 0.0f},  {"fft(sqrt(0-1))", 0.0f},
        {"fft(0.49999997)", 1.0f}, {"fft(12)*4+0.1", 52.1f},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(eval(text), expected) << text;
}

TEST(SEL, ConstantPartsAndFolding) {
    // A part is constant when nothing under it reads the time or the spectrum. The condition of an
    // if is not worked out for this, so a time in either branch keeps the whole from being
    // constant. An unknown function counts as constant if its argument is.
    const std::pair<const char*, bool> cases[] = {
        {"1+2*3", true},          {"pi*e-zero", true},
        {"sin(pi)/2", true},      {"noise(1.5)", true},
        {"time", false},          {"beat+1", false},
        {"fft(3)", false},        {"if 1 then time else 2 endif", false},
        {"foo(2)", true},         {"foo(time)", false},
        {"2 < beatfract", false},
    };
    for (const auto& [text, constant] : cases) {
        SEL sel;
        sel.setSource(text);
        EXPECT_EQ(sel.getTree()->isConstant(), constant) << text;
    }

    // Folding caches constant parts: a folded noise call keeps the value it had,
    // while the parts that read the time stay live.
    SEL sel;
    sel.setSource("noise(1.5)*10+time");
    const float unfolded = sel.evaluate(2.0f);
    sel.getTree()->fold();
    EXPECT_EQ(sel.evaluate(2.0f), unfolded);
    EXPECT_EQ(sel.evaluate(3.0f), unfolded + 1.0f);
    Math::Perlin::instance().init(0);
    SEL live;
    live.setSource("noise(1.5)*10+time");
    // Makes sure the noise really changed; otherwise the last check would pass without any
    // caching.
    ASSERT_NE(live.evaluate(2.0f), unfolded);
    EXPECT_EQ(sel.evaluate(2.0f), unfolded);
}

TEST(SEL, DepthIsBounded) {
    // The cases lie on both sides of the limit without naming it: 190 parentheses cost 570 levels
    // and pass, 210 cost 630 and fail. Several of the refused texts are also unfinished, such as
    // the unclosed sin(, so the depth has to be noticed before the missing end.
    const std::string tooDeep = "SEL Parser expression nested too deeply";
    // Within the bound: each parenthesis costs three levels, each chained operator one.
    EXPECT_EQ(eval(repeat("(", 190) + "1" + repeat(")", 190)), 1.0f);
    // A chain nests because operators group to the right: 1+1+1 is 1+(1+1), one level deeper for
    // each operator.
    EXPECT_EQ(eval(repeat("1+", 550) + "1"), 551.0f);
    EXPECT_EQ(eval(repeat("1*", 550) + "1"), 1.0f);
    EXPECT_EQ(eval(repeat("if 1 then ", 150) + "7" + repeat(" else 0 endif", 150)), 7.0f);
    // Past it, whatever the form; a huge nesting is refused as well, never a crash.
    for (const std::string& text : {repeat("(", 210) + "1" + repeat(")", 210), repeat("1+", 650) + "1",
                                    repeat("1-", 650) + "1", repeat("2^", 650) + "1", repeat("1<", 650) + "1",
                                    repeat("sin(", 210) + "1", repeat("if ", 400), repeat("(", 1000000)})
        EXPECT_EQ(parseError(text), tooDeep) << text.substr(0, 12);
}

TEST(SEL, StoredRecordRoundTrip) {
    SEL sel;
    sel.setMode(2);
    sel.setSource("sin(time*3)*0.5+beat");
    std::ostringstream out;
    sel.write(out);
    // The length is given because the literal holds zero bytes. The record is the mode in four
    // bytes, low byte first, then the source and a closing zero.
    std::string expected("\x02\x00\x00\x00", 4);
    expected += "sin(time*3)*0.5+beat";
    expected.push_back('\0');
    EXPECT_EQ(out.str(), expected);

    SEL copy;
    std::istringstream in(out.str());
    copy.read(in);
    EXPECT_EQ(copy.getMode(), 2);
    EXPECT_EQ(copy.getSource(), sel.getSource());
    // Equal values show that reading also built the tree, not just stored the text.
    EXPECT_EQ(copy.evaluate(2.5f), sel.evaluate(2.5f));
    std::ostringstream again;
    copy.write(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST(SEL, ReadingEmptyOrTruncatedSourceChangesNothing) {
    // The first record holds an empty source, the second ends before its closing zero. The literal
    // is split before "bea" because b, e and a are hex digits and would be taken into the \x00
    // escape.
    for (const std::string& record : {std::string("\x01\x00\x00\x00\x00", 5), std::string("\x01\x00\x00\x00"
                                                                                          "bea",
                                                                                          7)}) {
        SEL sel;
        sel.setSource("time");
        std::istringstream in(record);
        sel.read(in);
        EXPECT_EQ(sel.getSource(), "time");
        EXPECT_EQ(sel.evaluate(1.5f), 1.5f);
    }
}

TEST(SEL, RegisteredAndParseErrorsEndTheRead) {
    Core::registerClasses();
    std::ostringstream out;
    {
        Core::Ref<Core::Function> f(new SEL);
        // The Ref is to the base class Function, so the cast is needed to reach setSource.
        static_cast<SEL&>(*f).setSource("beat + 1");
        Core::writeObject(out, f);
    }
    std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(0, 4), std::string("SEL\0", 4));
    std::istringstream in(bytes);
    Core::Ref<Core::Function> f = Core::readObject<Core::Function>(in);
    EXPECT_EQ(f->evaluate(3.5f), 4.0f);

    // The first eight bytes are the class name with its zero and a mode of 0. The expected message
    // reports the end of the text, which shows that the source stops at its zero byte and "more"
    // is not parsed.
    const std::string bad = std::string("SEL\0\0\0\0\0", 8) + "(1+2" + std::string("\0", 1) + "more";
    std::istringstream badIn(bad);
    try {
        Core::readObject<Core::Function>(badIn);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SEL Parser expected ')' but got ''");
    }
}

TEST(SEL, NumbersIgnoreTheProcessLocale) {
    TestSupport::CommaLocale comma;
    // With a decimal comma in force, strtod would stop at the point and read 2.
    EXPECT_EQ(eval("2.5"), 2.5f);
    EXPECT_EQ(eval("1.5e-1*2"), 0.3f);
    // Vertical tab, form feed, carriage return and newline are skipped like spaces, leaving 1+2.
    EXPECT_EQ(eval("\v1\f+\r2\n"), 3.0f);
}

} // namespace
