#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <streambuf>

#include "core/Factory.h"
#include "core/Resource.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldBytes.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::string_literals;
using Core::Ref;
using Core::Resource;
using TestSupport::errorOf;

// A stream over bytes that cannot seek, so readers cannot tell how much is left
// (as with a gzip stream).
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string bytes) : m_bytes(std::move(bytes)) {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

private:
    std::string m_bytes;
};

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { Core::registerClasses(); }
};

const std::string kResourceBytes = "Resource\0"s
                                   "\x02\0\0\0"s
                                   "IntegerProperty\0Height\0\x0c\0\0\0"s
                                   "StringProperty\0Type\0cube\0"s
                                   "font.ttf\0"s
                                   "\x05\0\0\0"s
                                   "ab\0cd"s;

TEST_F(ResourceTest, RoundTripsByteForByte) {
    std::istringstream in(kResourceBytes);
    Ref<Resource> r = Core::readObject<Resource>(in);
    EXPECT_EQ(r->getName(), "font.ttf");
    EXPECT_EQ(r->getBytes(), "ab\0cd"s);
    EXPECT_EQ(r->findAs<Core::IntegerProperty>("Height")->getValue(), 12);
    EXPECT_EQ(r->findAs<Core::StringProperty>("Type")->getValue(), "cube");
    EXPECT_EQ(r->getPriority(), 0);
    // Nested objects log before the object that holds them.
    EXPECT_EQ(TestSupport::readFile("log.txt"),
              "class Core::Property\nclass Core::Property\nclass Core::Resource\n");

    std::ostringstream out;
    Core::writeObject(out, r);
    EXPECT_EQ(out.str(), kResourceBytes);
}

TEST_F(ResourceTest, PriorityIsNeverNegativeAndOrdersStrictly) {
    const struct { int32_t set, stored; } cases[] = {{-5, 0}, {0, 0}, {100, 100}, {100000, 100000}};
    for (const auto& c : cases) {
        Resource r;
        r.setPriority(c.set);
        EXPECT_EQ(r.getPriority(), c.stored) << c.set;
    }
    Resource low, high, same;
    high.setPriority(100);
    EXPECT_TRUE(low.precedes(high));
    EXPECT_FALSE(high.precedes(low));
    EXPECT_FALSE(low.precedes(same));
    EXPECT_FALSE(same.precedes(low));
}

TEST_F(ResourceTest, SizeZeroMeansNoBlock) {
    const std::string bytes = "\0\0\0\0empty\0\0\0\0\0"s;
    Ref<Resource> fresh(new Resource);
    std::istringstream in(bytes);
    fresh->read(in);
    EXPECT_EQ(fresh->getData(), nullptr);
    EXPECT_EQ(fresh->getSize(), 0u);
    std::ostringstream out;
    fresh->write(out);
    EXPECT_EQ(out.str(), bytes);

    // Reading replaces an earlier block too, so the record comes back as stored.
    Ref<Resource> used(new Resource);
    used->setData("old bytes");
    std::istringstream again(bytes);
    used->read(again);
    EXPECT_EQ(used->getData(), nullptr);
    EXPECT_EQ(used->getSize(), 0u);
}

TEST_F(ResourceTest, DataSizeBeyondTheDataIsAnError) {
    const std::string header = "\0\0\0\0big\0"s;
    for (const std::string& size : {"\x06\0\0\0"s, "\0\0\0\x0c"s, "\xff\xff\xff\xff"s}) {
        std::istringstream seekable(header + size + "abcde"s);
        EXPECT_EQ(errorOf([&] { Resource().read(seekable); }), "unable to read resource data");
        // Where the stream cannot tell what is left, the block grows with the data
        // and the read stops where the data does.
        UnseekableBuffer buffer(header + size + "abcde"s);
        std::istream unseekable(&buffer);
        EXPECT_EQ(errorOf([&] { Resource().read(unseekable); }), "unable to read resource data");
    }
}

TEST_F(ResourceTest, LargeBlockFromAnUnseekableStream) {
    std::string data(3u << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + (i >> 12));
    Resource source;
    source.setName("music.ogg");
    source.setData(data);
    std::ostringstream out;
    source.write(out);

    UnseekableBuffer buffer(out.str());
    std::istream in(&buffer);
    Resource back;
    back.read(in);
    EXPECT_EQ(back.getSize(), data.size());
    EXPECT_TRUE(back.getBytes() == data);
}

// The memory the allocator has taken from the system (its heap and its
// mapped blocks), freed blocks it keeps included: what the process holds.
int64_t allocatorHeld() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.arena + info.hblkhd);
}

TEST_F(ResourceTest, ABlockGrownAsItsBytesArriveLeavesOnlyItselfHeld) {
    constexpr uint32_t kSize = 12u << 20;
    Resource source;
    source.setData(std::string(kSize, 'r'));
    std::ostringstream out;
    source.write(out);
    UnseekableBuffer buffer(out.str());
    std::istream in(&buffer);
    // A large block freed raises the size from which the allocator maps
    // blocks of their own, as a production's earlier records do: the steps
    // of the growing block then come from its heap, which keeps what is freed.
    static void* volatile large = nullptr;
    large = std::malloc(24u << 20);
    std::free(large);

    const int64_t before = allocatorHeld();
    Resource back;
    back.read(in);
    const int64_t added = allocatorHeld() - before;
    ASSERT_EQ(back.getSize(), kSize);
    EXPECT_TRUE(TestSupport::heldWithinCharge(added, kSize)) << added << " bytes held for a block of " << kSize;
}

} // namespace
