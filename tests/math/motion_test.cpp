/*
 * Checks the reader that turns LightWave motion text into one envelope of keys per channel, and
 * the line reader it is declared with. Most cases build their text as a string, many through
 * motion(), and hand it to read(), which saves it to disk and parses it back from there. times()
 * and values() then flatten an envelope's linked key list so that order and content can be
 * compared in one step. Each read() overwrites the same file, so nothing carries over from one
 * case to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "math/Envelope.h"
#include "math/LightWaveMotion.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestFiles.h"

namespace {

using Envelopes = std::vector<Core::Ref<Math::Envelope>>;

// A motion file of the given channel blocks.
std::string motion(const std::vector<std::string>& channels, const std::string& count = "") {
    // An empty count means the true number of blocks. A given one is written as it stands, so
    // motion({key}, "2") announces two channels over a single block.
    std::string text =
        "LWMO\n3\n\nNumChannels " + (count.empty() ? std::to_string(channels.size()) : count) + "\n";
    // Each block must end with its own newline, because the closing brace follows it directly and
    // has to start a line.
    for (size_t i = 0; i < channels.size(); ++i)
        text += "Channel " + std::to_string(i) + "\n{ Envelope\n" + channels[i] + "}\n";
    return text;
}

// Reads text saved as a file; the envelopes list starts with one placeholder so
// that a read which leaves it alone can be told from one that empties it.
bool read(const std::string& text, Envelopes& out) {
    TestSupport::writeFile("motion.mot", text);
    // After a failed read, size 1 means the list was left alone; after a successful one it is
    // simply the channel count.
    out.assign(1, Core::Ref<Math::Envelope>(new Math::Envelope));
    return Math::readLightWaveMotion("motion.mot", out);
}

// Changes the first match only. The searched text must occur: otherwise find() returns npos and
// replace() throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the times.
std::vector<float> times(const Math::Envelope& e) {
    std::vector<float> t;
    for (const Math::EnvelopeKey* k = e.getFirstKey(); k; k = k->next)
        t.push_back(k->time);
    return t;
}

// Same walk as times(), so entry i of both belongs to one key. That tells keys with equal times
// apart.
std::vector<float> values(const Math::Envelope& e) {
    std::vector<float> v;
    for (const Math::EnvelopeKey* k = e.getFirstKey(); k; k = k->next)
        v.push_back(k->value);
    return v;
}

// A key line gives value, time, shape, tension, continuity, bias and four parameters. The value
// comes first: "Key 2 1.5" is value 2 at time 1.5.
TEST(Motion, ReadsKeysAndBehaviours) {
    Envelopes env;
    // The smallest file: tag, count, channel, envelope, key count, two keys, end.
    ASSERT_TRUE(read("LWMO\nNumChannels 1\nChannel 0\n{ Envelope\n  2\n"
                     "  Key 2 1.5 0 0.1 -0.2 0.3 1 2 3 4\n  Key -4.25 0.5 3 0 0 0 0 0 0 0\n}\n",
                     env));
    ASSERT_EQ(env.size(), 1u);
    const Math::Envelope& e = *env[0];
    // The key at 0.5 comes second in the file but first in the list, so the fully specified key is
    // reached through next.
    EXPECT_EQ(times(e), (std::vector<float>{0.5f, 1.5f}));
    const Math::EnvelopeKey& k = *e.getFirstKey()->next;
    EXPECT_EQ(k.value, 2.0f);
    EXPECT_EQ(k.shape, 0);
    EXPECT_EQ(k.tension, 0.1f);
    EXPECT_EQ(k.continuity, -0.2f);
    EXPECT_EQ(k.bias, 0.3f);
    EXPECT_EQ(k.param[0], 1.0f);
    EXPECT_EQ(k.param[3], 4.0f);
    EXPECT_EQ(e.getFirstKey()->shape, Math::KeyLinear);
    EXPECT_EQ(e.getPreBehavior(), Math::BehaviorConstant); // no "Behaviors " line
    EXPECT_EQ(e.getPostBehavior(), Math::BehaviorConstant);
}

TEST(Motion, ChannelsInFileOrder) {
    Envelopes env;
    ASSERT_TRUE(read(motion({"  3\n  Key 1 3\n  Key 2 1\n  Key 3 1\n  Behaviors 2 5\n",
                             "  1\n  Key 7 0 4\n  Behaviors 0\n"}) +
                         "anything after the last block is not read\n",
                     env));
    ASSERT_EQ(env.size(), 2u);
    // Descending times come out ascending; equal times keep their file order.
    EXPECT_EQ(times(*env[0]), (std::vector<float>{1, 1, 3}));
    // The keys (value, time) are (1, 3), (2, 1), (3, 1): the two at time 1 move ahead of the
    // first, and 2 stays before 3.
    EXPECT_EQ(values(*env[0]), (std::vector<float>{2, 3, 1}));
    EXPECT_EQ(env[0]->getPreBehavior(), Math::BehaviorRepeat);
    EXPECT_EQ(env[0]->getPostBehavior(), Math::BehaviorLinear);
    // Missing numbers keep the defaults of a new key, and a lone behaviour only sets pre.
    const Math::EnvelopeKey& k = *env[1]->getFirstKey();
    // "Key 7 0 4" gives value, time and shape; tension and everything after it are missing.
    EXPECT_EQ(k.value, 7.0f);
    EXPECT_EQ(k.shape, Math::KeyStepped);
    EXPECT_EQ(k.tension, 0.0f);
    EXPECT_EQ(env[1]->getPreBehavior(), Math::BehaviorReset);
    EXPECT_EQ(env[1]->getPostBehavior(), Math::BehaviorConstant);
}

TEST(Motion, NumbersStopAtTheFirstThatDoesNotParse) {
    Envelopes env;
    ASSERT_TRUE(read(motion({"  1\n  Key 1 2 x 0.5 0.5\n"}), env));
    const Math::EnvelopeKey& k = *env[0]->getFirstKey();
    // Value 1 and time 2 precede the "x" and are kept. The numbers behind it must not slide into
    // the place of the shape.
    EXPECT_EQ(k.time, 2.0f);
    EXPECT_EQ(k.shape, Math::KeyStepped);
    EXPECT_EQ(k.tension, 0.0f); // after the failed shape, not read
}

TEST(Motion, NumbersIgnoreTheProcessLocale) {
    // Must stay alive until the read is done. A parser that follows a locale with a decimal comma
    // would stop at the point and take 1.5 as 1.
    TestSupport::CommaLocale comma;
    Envelopes env;
    ASSERT_TRUE(read(motion({"  1\n  Key 1.5 2.25 3 0.125\n"}), env));
    const Math::EnvelopeKey& k = *env[0]->getFirstKey();
    EXPECT_EQ(k.value, 1.5f);
    EXPECT_EQ(k.time, 2.25f);
    EXPECT_EQ(k.shape, Math::KeyLinear);
    EXPECT_EQ(k.tension, 0.125f);
}

// Zero channels is a success, not a failure: the placeholder from read() has to be gone.
TEST(Motion, CountsOfNothing) {
    Envelopes env;
    EXPECT_TRUE(read(motion({}), env));
    EXPECT_TRUE(env.empty());
    EXPECT_TRUE(read("LWMO\nNumChannels \n", env)); // no number: 0 channels
    EXPECT_TRUE(env.empty());
}

TEST(Motion, CarriageReturnsAndBlankLines) {
    Envelopes env;
    // The blank lines stand before the channel count and between the key count and its key, where
    // the reader is waiting for one particular line.
    ASSERT_TRUE(read("LWMO\r\n\r\n\r\nNumChannels 1\r\nChannel 0\r\n{ Envelope\r\n  1\r\n\r\n"
                     "  Key 4 2\r\n  Behaviors 3 3\r\n}\r\n",
                     env));
    ASSERT_EQ(env.size(), 1u);
    // The braces make a vector holding the single time 2, not two elements.
    EXPECT_EQ(times(*env[0]), std::vector<float>{2});
    EXPECT_EQ(env[0]->getPostBehavior(), Math::BehaviorOscillate);
}

TEST(Motion, LongLinesKeepTheirFirst255Characters) {
    // The "}" and the tension past character 255 are discarded with the rest of
    // their lines, and never read as lines of their own.
    const std::string comment = "  # " + std::string(300, '-') + "}\n";
    // These 11 characters are padded with 244 spaces, so "0.5" starts at character 256, the first
    // one past the limit.
    std::string key = "  Key 5 1 3";
    key += std::string(255 - key.size(), ' ') + "0.5\n";
    Envelopes env;
    ASSERT_TRUE(read(motion({"  2\n" + comment + key + "  Key 6 2\n"}), env));
    ASSERT_EQ(env.size(), 1u);
    // Finding the key at time 2 shows that the discarded brace did not close the block and that
    // reading resumed at the next real line.
    EXPECT_EQ(times(*env[0]), (std::vector<float>{1, 2}));
    EXPECT_EQ(env[0]->getFirstKey()->shape, Math::KeyLinear);
    EXPECT_EQ(env[0]->getFirstKey()->tension, 0.0f);
}

TEST(Motion, Failures) {
    struct Case {
        const char* name;
        std::string text;
        // False for failures at the tag or the channel count. True for those met later, where
        // channels already read must not survive either.
        bool emptied; // else the list is as the caller left it
    };
    // A valid block, so a case built from it fails only through what is changed around it.
    const std::string key = "  1\n  Key 1 1\n";
    // The behaviour cases sit just outside the valid 0 to 5, once as post and once as pre. 1e39
    // fits a double but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"no tag", "LWM0\nNumChannels 1\n", false},
        {"no channel count", "LWMO\nChannel 0\n{ Envelope\n", false},
        {"empty file", "", false},
        {"negative channel count", motion({key}, "-1"), false},
        {"absurd channel count", motion({key}, "99999999999"), false},
        {"more channels than blocks", motion({key}, "2"), true},
        {"second channel line missing", replaced(motion({key, key}), "Channel 1", "Chanel 1"), true},
        {"envelope line missing", "LWMO\nNumChannels 1\nChannel 0\nEnvelope\n  0\n}\n", true},
        {"end inside the block", "LWMO\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n  Key 1 1\n", true},
        {"end at the key count", "LWMO\nNumChannels 1\nChannel 0\n{ Envelope\n", true},
        {"negative key count", motion({"  -3\n  Key 1 1\n"}), true},
        {"absurd key count", motion({"  2000000000\n  Key 1 1\n"}), true},
        {"behaviour 6", motion({key + "  Behaviors 1 6\n"}), true},
        {"behaviour -1", motion({key + "  Behaviors -1 1\n"}), true},
        {"key time nan", motion({"  1\n  Key 1 nan\n"}), true},
        {"key time inf", motion({"  1\n  Key 1 -inf\n"}), true},
        {"key time overflowing", motion({"  1\n  Key 1 1e39\n"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Envelopes env;
        EXPECT_FALSE(read(c.text, env));
        EXPECT_EQ(env.size(), c.emptied ? 0u : 1u);
    }
    // read() would create its file, so the missing one is tried directly, with a list of one
    // default entry.
    Envelopes env(1);
    EXPECT_FALSE(Math::readLightWaveMotion("no such file.mot", env));
    EXPECT_EQ(env.size(), 1u);
}

TEST(Motion, ReadMotionLine) {
    TestSupport::writeFile("lines.txt", "first line\r tail\n\n  \t second\nabcdefgh\nlast");
    std::FILE* f = std::fopen("lines.txt", "r");
    ASSERT_NE(f, nullptr);
    char buffer[8] = "xxxxxxx";
    // A null buffer or a size of 0 yields 0 without consuming anything: the first real call below
    // still gets the first line.
    EXPECT_EQ(Math::readMotionLine(f, nullptr, 8), 0);
    EXPECT_EQ(Math::readMotionLine(f, buffer, 0), 0);
    char line[64];
    EXPECT_EQ(Math::readMotionLine(f, line, 64), 10); // cut at the carriage return
    EXPECT_STREQ(line, "first line");
    EXPECT_EQ(Math::readMotionLine(f, line, 64), 6); // blank lines and indentation skipped
    EXPECT_STREQ(line, "second");
    // Size 4 leaves room for three characters and the terminator. "defgh" is skipped, since the
    // next call returns "last".
    EXPECT_EQ(Math::readMotionLine(f, buffer, 4), 3); // the rest of the line is dropped
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Math::readMotionLine(f, line, 64), 4); // no newline at the end
    EXPECT_STREQ(line, "last");
    // Blank lines are skipped, so with a usable buffer a result of 0 marks the end of the file.
    EXPECT_EQ(Math::readMotionLine(f, line, 64), 0);
    EXPECT_STREQ(line, "");
    std::fclose(f);
}

} // namespace
