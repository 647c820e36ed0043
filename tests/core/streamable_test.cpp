#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <stdexcept>

#include "core/Convert.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "core/TypeName.h"

namespace Core {
struct SampleRecord {};
} // namespace Core

namespace {

using namespace std::string_literals;

TEST(Text, WriteForms) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", "\0"s}, {"abc", "abc\0"s}, {"a\0b"s, "a\0b\0"s}, // written whole, zero byte included
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Core::writeString(out, c.text);
        EXPECT_EQ(out.str(), c.bytes);
    }
}

TEST(Text, ReadStopsAtZeroAndAtTheEnd) {
    std::istringstream in("a\0b\0"s + "tail"s);
    EXPECT_EQ(Core::readString(in), "a");
    EXPECT_EQ(Core::readString(in), "b");
    EXPECT_TRUE(in.good());
    // The end of the stream: the bytes read so far, then the stream is failed.
    EXPECT_EQ(Core::readString(in), "tail");
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(Core::readString(in), "");

    std::istringstream empty("\0"s);
    EXPECT_EQ(Core::readString(empty), "");
    EXPECT_TRUE(empty.good());
}

TEST(Text, OverlongTextIsAnErrorNotAnUnboundedAllocation) {
    std::istringstream ok(std::string(Core::kMaxTextBytes, 'a') + '\0');
    EXPECT_EQ(Core::readString(ok).size(), Core::kMaxTextBytes);
    std::istringstream tooLong(std::string(Core::kMaxTextBytes + 1, 'a'));
    try {
        Core::readString(tooLong);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unable to read text");
    }
}

// Bytes handed out a few at a time, as a compressed stream refills its buffer.
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}

protected:
    int_type underflow() override {
        if (m_at >= m_bytes.size())
            return traits_type::eof();
        const size_t n = std::min<size_t>(7, m_bytes.size() - m_at);
        char* begin = m_bytes.data() + m_at;
        setg(begin, begin, begin + n);
        m_at += n;
        return traits_type::to_int_type(*begin);
    }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

// A kept text is read in pieces: texts that end on, before and past a piece's
// end come back whole, the stream goes on right after their zero byte, and
// only the text's own buffer stays charged.
TEST(Text, ChargedReadAcrossPieces) {
    for (const size_t length : {size_t(0), size_t(15), size_t(16), size_t(254), size_t(255), size_t(256),
                                size_t(255 + 65536), size_t(256 + 65536), size_t(255 + 2 * 65536 + 7),
                                Core::kMaxTextBytes}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        for (size_t i = 0; i < length; i += 97)
            text[i] = char('a' + i % 26);
        TrickleBuffer buffer(text + '\0' + "next" + '\0');
        std::istream in(&buffer);
        Core::ReadCharge charge;
        EXPECT_EQ(Core::readString(in, charge, "text"), text);
        EXPECT_EQ(charge.bytes(), Core::textHeapBytes(length));
        EXPECT_EQ(Core::readString(in), "next");
        EXPECT_TRUE(in.good());
    }
    // The data ends inside a text: what was read, charged, and a failed stream.
    TrickleBuffer buffer(std::string(70000, 'y'));
    std::istream in(&buffer);
    Core::ReadCharge charge;
    EXPECT_EQ(Core::readString(in, charge, "text"), std::string(70000, 'y'));
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(charge.bytes(), Core::textHeapBytes(70000));
}

TEST(Numbers, LittleEndianRoundTrip) {
    std::ostringstream out;
    Core::writeInt32(out, -2);
    Core::writeUInt16(out, 0x1234);
    Core::writeFloat(out, 1.5f);
    Core::writeUInt8(out, 7);
    EXPECT_EQ(out.str(), "\xfe\xff\xff\xff\x34\x12\x00\x00\xc0\x3f\x07"s);

    std::istringstream in(out.str());
    int32_t i = 0;
    uint16_t w = 0;
    float f = 0;
    uint8_t b = 0;
    EXPECT_TRUE(Core::readInt32(in, i));
    EXPECT_TRUE(Core::readUInt16(in, w));
    EXPECT_TRUE(Core::readFloat(in, f));
    EXPECT_TRUE(Core::readUInt8(in, b));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(b, 7);
}

TEST(Numbers, ShortReadLeavesTheTargetAndLaterReadsFail) {
    std::istringstream in("\x01\x02"s);
    int32_t v = 99;
    EXPECT_FALSE(Core::readInt32(in, v));
    EXPECT_EQ(v, 99); // never half-filled
    EXPECT_TRUE(in.fail());
    uint8_t b = 5;
    EXPECT_FALSE(Core::readUInt8(in, b));
    EXPECT_EQ(b, 5);
    EXPECT_EQ(Core::readString(in), "");
    EXPECT_EQ(Core::readCount(in), 0u); // a count that cannot be read is 0
}

TEST(Counts, CheckedAgainstBytesLeftAndCap) {
    std::istringstream in(std::string(16, 'x'));
    EXPECT_EQ(Core::bytesLeft(in), 16);
    Core::ReadCharge charge;
    const auto check = [&](uint64_t count, uint64_t minItemBytes) {
        const Core::CountedRead items(in, count, minItemBytes, charge, "list");
    };
    EXPECT_NO_THROW(check(4, 4));
    EXPECT_NO_THROW(check(1000000, 0)); // no size per item: cap only
    try {
        check(5, 4);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unable to read list");
    }
    EXPECT_THROW(check(0xffffffffull, 0), std::runtime_error);
    EXPECT_THROW(check(1ull << 62, 8), std::runtime_error);
    EXPECT_EQ(charge.bytes(), 0); // checking makes nothing
    // The read position is kept.
    char c = 0;
    in.get(c);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(Core::bytesLeft(in), 15);
}

TEST(Convert, SaturatesAndMapsNaNToZero) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Core::saturateToInt(2.9), 2);
    EXPECT_EQ(Core::saturateToInt(-2.9), -2);
    EXPECT_EQ(Core::saturateToInt(std::nan("")), 0);
    EXPECT_EQ(Core::saturateToInt(inf), INT32_MAX);
    EXPECT_EQ(Core::saturateToInt(-inf), INT32_MIN);
    EXPECT_EQ(Core::saturateToInt(3e9), INT32_MAX);
    EXPECT_EQ(Core::saturateToInt(-3e9), INT32_MIN);
    EXPECT_EQ(Core::saturateToInt<int16_t>(40000.0), INT16_MAX);
}

TEST(TypeName, ClassPrefixAndQualifiedName) {
    EXPECT_EQ(Core::typeName<Core::SampleRecord>(), "class Core::SampleRecord");
}

} // namespace
