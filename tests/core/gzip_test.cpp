/*
 * Exercises the gzip file streams by writing files and reading them back with different transfer
 * sizes, buffering and ways of closing. Writers sit in inner blocks, so the file is finished
 * before a reader opens it. The other cases cover refused open modes, plain input and a descriptor
 * owned by the caller.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/GzipStream.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::gzifstream;
using Core::gzofstream;

// Text with some structure, long enough to span many buffers.
std::string sampleBytes() {
    std::string bytes;
    // Stops after the append that reaches 40000 bytes, so the fixed offsets up to 30005 in the
    // round trip stay inside the text.
    for (int i = 0; bytes.size() < 40000; ++i)
        bytes += "line " + std::to_string(i * 7919 % 1000) + (i % 3 ? " alpha\n" : " beta\0\n");
    return bytes;
}

TEST(Gzip, RefusedOpenModes) {
    const std::ios::openmode refused[] = {
        std::ios::in | std::ios::out,
        std::ios::in | std::ios::trunc,
        std::ios::in | std::ios::app,
        std::ios::out | std::ios::trunc | std::ios::app,
    };
    for (const auto mode : refused) {
        Core::gzfilebuf buffer;
        EXPECT_EQ(buffer.open("x.gz", mode), nullptr) << mode;
        EXPECT_FALSE(buffer.is_open());
    }
    gzifstream in;
    in.open("x.gz", std::ios::trunc);
    EXPECT_TRUE(in.fail());

    gzofstream out("x.gz", std::ios::binary);
    EXPECT_TRUE(out.is_open());
    EXPECT_EQ(out.rdbuf()->open("y.gz", std::ios::out), nullptr); // already open
}

TEST(Gzip, RoundTripWithSmallAndLargeReads) {
    const std::string bytes = sampleBytes();
    {
        gzofstream out("data.gz", std::ios::binary);
        out.write(bytes.data(), 3);                   // through the buffer
        out.write(bytes.data() + 3, 20000);           // straight to zlib
        for (size_t i = 20003; i < bytes.size(); ++i) // one by one
            out.put(bytes[i]);
        // Closed by hand so that a failure while finishing the file still shows in the stream
        // state; after the destructor there is nothing left to ask.
        out.close();
        EXPECT_FALSE(out.fail());
    }
    gzifstream in("data.gz", std::ios::binary);
    std::string back(bytes.size() + 10, '\0');
    // A few bytes fill the buffer; the long read takes the rest of it first.
    in.read(back.data(), 5);
    in.read(back.data() + 5, 30000);
    for (size_t i = 30005; i < bytes.size(); ++i)
        back[i] = static_cast<char>(in.get());
    EXPECT_EQ(in.get(), EOF);
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes);
    EXPECT_FALSE(in.rdbuf()->damaged());
    // Positions cannot be told.
    in.clear();
    // The read at the end set the fail bit, and tellg gives -1 on any failed stream, so the state
    // is cleared first to make the answer come from the buffer.
    EXPECT_EQ(in.tellg(), std::streampos(-1));
}

TEST(Gzip, DestroyedWithoutCloseStillFinishesTheFile) {
    const std::string bytes = sampleBytes();
    {
        gzofstream out("data.gz", std::ios::binary);
        out << bytes;
    }
    gzifstream in("data.gz", std::ios::binary);
    // One byte more than was written, so the read has to run into the end and gcount would reveal
    // a surplus byte as well as a missing one.
    std::string back(bytes.size() + 1, '\0');
    in.read(back.data(), static_cast<std::streamsize>(back.size()));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(bytes.size()));
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes);
    EXPECT_FALSE(in.rdbuf()->damaged());
}

TEST(Gzip, InputThatIsNotGzipPassesThrough) {
    TestSupport::writeFile("plain.bin", "VQFS\x10 plain");
    gzifstream in("plain.bin", std::ios::binary);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "VQFS\x10 plain");
}

TEST(Gzip, UnbufferedFetchesOneCharacterAtATime) {
    const std::string bytes = sampleBytes();
    {
        gzofstream out("data.gz", std::ios::binary);
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    gzifstream buffered("data.gz", std::ios::binary);
    buffered.get();
    // The counterpart to the loop below: with the default buffer, one get leaves further
    // characters waiting.
    EXPECT_GT(buffered.rdbuf()->in_avail(), 0);

    gzifstream in("data.gz", std::ios::binary);
    in.rdbuf()->pubsetbuf(nullptr, 0);
    std::string back;
    // An int keeps EOF apart from a byte of value 0xff.
    for (int c; (c = in.get()) != EOF;) {
        back.push_back(static_cast<char>(c));
        ASSERT_EQ(in.rdbuf()->in_avail(), 0);
    }
    EXPECT_TRUE(back == bytes);
}

TEST(Gzip, AttachLeavesTheCallersDescriptorOpen) {
    const int fd = ::open("data.gz", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        gzofstream out(fd, std::ios::binary);
        out << "attached";
        out.close();
        EXPECT_FALSE(out.fail());
    }
    // F_GETFD fails with -1 on a closed descriptor, so this shows that neither close nor the
    // stream's destructor closed it.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    ::close(fd);
    gzifstream in("data.gz");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "attached");
}

} // namespace
