/*
 * Checks that packages of named resources come back unchanged after writing and reading, and that
 * damaged input and failed saves end in an error. The tests fill a VQCFormat directly, by
 * importing files or through the reader and writer classes, pass it through streams or files in
 * the current directory, and compare bytes, entry order, progress values and log text. The fixture
 * registers the resource classes first, because a stored entry names its class and reading creates
 * the object through the factory. The bytes in kExample are the reference for both the plain and
 * the gzip form.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Log.h"
#include "core/VQCFormat.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TestFiles.h"

namespace Sample {

// Resource kinds with the priorities of the renderer and track resources.
struct RendLike : Core::Resource {
    // Set in the constructor, so an object that the factory creates during a read has the priority
    // too.
    RendLike() { setPriority(100); }
};
struct TrackLike : Core::Resource {
    TrackLike() { setPriority(100000); }
};
// Defines RendLikeCreator, which the fixture hands to the factory; the next line does the same for
// TrackLike.
CORE_CREATOR(RendLike);
CORE_CREATOR(TrackLike);

} // namespace Sample

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using Core::Ref;
using Core::Resource;
using Core::VQCFormat;
using TestSupport::errorOf;
using TestSupport::readFile;
using TestSupport::writeFile;

// One plain resource a.txt holding "abc", no properties.
const std::string kExample = "VQFS\x10\0\x01\0\0\0"s
                             "Resource\0\0\0\0\0a.txt\0\x03\0\0\0abc"s;

// The template argument picks the class and with it the priority, while the result is held as a
// plain Resource. The name is set here because a package files an entry under the name it has when
// added.
template <class T = Resource> Ref<Resource> resource(const std::string& name, const std::string& bytes = {}) {
    Ref<Resource> r(new T);
    r->setName(name);
    r->setData(bytes);
    return r;
}

// Lists the names in the package's current entry order, which is how the tests observe sorting.
std::vector<std::string> entryNames(const VQCFormat& package) {
    std::vector<std::string> names;
    package.forEachResource([&](const Ref<Resource>& r) { names.push_back(r->getName()); });
    return names;
}

// Unpacks with the system's gzip program instead of Core's own stream, so an error made alike in
// Core's writer and reader would still show. If the pipe cannot be opened the result is empty, and
// the caller's comparison fails.
std::string gunzip(const std::string& path) {
    std::string bytes;
    if (FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            bytes.append(chunk, n);
        pclose(pipe);
    }
    return bytes;
}

// The package owns the callback but the test owns the vector, so the vector must outlive the
// package. The test below declares its vectors first for that reason.
struct Fractions : Core::ProgressCallback {
    std::vector<float>* seen;
    explicit Fractions(std::vector<float>* s) : seen(s) {}
    void progress(float fraction) override { seen->push_back(fraction); }
};

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::registerClasses();
        Core::Factory& f = Core::Factory::instance();
        f.registerClass<Sample::RendLike>("RendLike", new Sample::RendLikeCreator);
        f.registerClass<Sample::TrackLike>("TrackLike", new Sample::TrackLikeCreator);
    }
    // A small package of two entries with properties, for damage tests.
    static std::string smallPackage() {
        VQCFormat package;
        Ref<Resource> a = resource("a.png", "\x89PNG");
        // One integer and one string property, so that the cuts in the truncation test also fall
        // inside property records.
        a->add(new Core::IntegerProperty("Type", 2));
        a->add(new Core::StringProperty("Alias", "logo"));
        package.addResource(a);
        package.addResource(resource<Sample::TrackLike>("track.efx", "beats"));
        std::ostringstream out;
        package.write(out);
        return out.str();
    }
};

TEST_F(PackageTest, ExamplePackageByteForByte) {
    VQCFormat package;
    package.addResource(resource("a.txt", "abc"));
    package.save("p.vqc");
    EXPECT_EQ(readFile("p.vqc"), kExample);
    EXPECT_EQ(package.getFileName(), "p.vqc");

    VQCFormat back;
    back.load("p.vqc");
    ASSERT_TRUE(back.find("a.txt") != nullptr);
    EXPECT_EQ(back.find("a.txt")->getBytes(), "abc");
    // Reading logs the same "added" line as addResource does, only one tab deeper because it
    // happens inside the READ VQC section.
    EXPECT_EQ(readFile("log.txt"), "resource a.txt added\n"
                                   "[ WRITE VQC ]\n\tclass Core::Resource\n[ WRITE VQC ]\n"
                                   "[ READ VQC ]\n\tentry 0\n\tclass Core::Resource\n"
                                   "\tresource a.txt added\n[ READ VQC ]\n");
}

TEST_F(PackageTest, GzipFormHoldsThePlainBytes) {
    VQCFormat package;
    package.addResource(resource("a.txt", "abc"));
    // The second name shows that ".vqz" selects gzip anywhere in the name, not just at its end.
    for (const std::string name : {"p.vqz", "x.vqz.bak"}) {
        package.save(name);
        // Every gzip file starts with these two bytes.
        EXPECT_EQ(readFile(name).substr(0, 2), "\x1f\x8b") << name;
        EXPECT_EQ(gunzip(name), kExample) << name;
        VQCFormat back;
        back.load(name);
        EXPECT_EQ(back.find("a.txt")->getBytes(), "abc");
    }
    // Only the lower-case name selects gzip, and a ".vqz" of plain bytes reads too.
    package.save("DEMO.VQZ");
    EXPECT_EQ(readFile("DEMO.VQZ"), kExample);
    writeFile("plain.vqz", kExample);
    VQCFormat plain;
    plain.load("plain.vqz");
    EXPECT_EQ(entryNames(plain), std::vector<std::string>{"a.txt"});
}

TEST_F(PackageTest, EntriesStoredByPriorityInTheOrderAdded) {
    VQCFormat package;
    package.addResource(resource<Sample::TrackLike>("track"));
    package.addResource(resource("image1"));
    package.addResource(resource<Sample::RendLike>("renderer"));
    package.addResource(resource("image2"));
    std::ostringstream out;
    package.write(out);
    // Lowest priority first, and equal priorities in the order added: image1 stays before image2
    // although track was added ahead of both. The check below is on the package that was written,
    // so write() reorders the package itself and not just its output.
    const std::vector<std::string> sorted = {"image1", "image2", "renderer", "track"};
    EXPECT_EQ(entryNames(package), sorted);

    VQCFormat back;
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_EQ(entryNames(back), sorted);
    // The file must bring back the derived class, since a plain Resource would not have this
    // priority.
    EXPECT_EQ(back.find("track")->getPriority(), 100000);
}

TEST_F(PackageTest, ProgressAfterEachEntryNeverOne) {
    std::vector<float> reads, writes;
    VQCFormat package;
    package.setProgressCallbacks(std::make_unique<Fractions>(&reads), std::make_unique<Fractions>(&writes));
    std::ostringstream empty;
    package.write(empty);
    std::istringstream emptyIn(empty.str());
    package.read(emptyIn);
    // With no entries neither callback runs, so there is no division by a count of zero to report.
    EXPECT_TRUE(reads.empty() && writes.empty());
    EXPECT_EQ(readFile("log.txt"), "[ WRITE VQC ]\n[ WRITE VQC ]\n[ READ VQC ]\n[ READ VQC ]\n");

    for (const char* name : {"a", "b", "c", "d"})
        package.addResource(resource(name));
    std::ostringstream out;
    package.write(out);
    std::istringstream in(out.str());
    package.read(in);
    // Entry i of n reports i / n, so four entries give 0/4 to 3/4 and the value 1 is left out.
    // These fractions are exact in binary, which is why comparing floats for equality works here.
    const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 0.75f};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(reads, expected);
}

TEST_F(PackageTest, HeaderErrors) {
    const struct {
        // The fields are checked in file order: four signature bytes, one version byte, one
        // properties byte, a four-byte count, then the entries. A row that is cut short fails at
        // the first field it lacks. Rows with zero bytes need the s suffix, because a plain
        // literal would end at its first zero.
        std::string bytes, error;
    } cases[] = {
        {"", "Unknown file type"},
        {"VQF", "Unknown file type"},
        {"VQFX\x10\0\0\0\0\0"s, "Unknown file type"},
        {"VQFS", "Unsupported file version"},
        {"VQFS\x11\0\0\0\0\0"s, "Unsupported file version"},
        {"VQFS\x00\0\0\0\0\0"s, "Unsupported file version"},
        {"VQFS\x20\0\0\0\0\0"s, "Unsupported file version"},
        {"VQFS\x10", "Unsupported file properties"},
        {"VQFS\x10\x01\0\0\0\0"s, "Unsupported file properties"},
        {"VQFS\x10\0\x01\0"s, "unable to read package entry count"},
        // Entries announced but cut off right after the header.
        {"VQFS\x10\0\x01\0\0\0"s, "unable to read package entries"},
        {"VQFS\x10\0\xff\xff\xff\xff"s, "unable to read package entries"},
    };
    // A package that has read a good header before must not take its fields for
    // the missing ones.
    VQCFormat package;
    std::istringstream good(kExample);
    package.read(good);
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { package.read(in); }), c.error) << testing::PrintToString(c.bytes);
        // The good read left one entry, so this also shows that a failed read does not keep the
        // earlier contents.
        EXPECT_TRUE(package.getEntries().empty());
    }
}

TEST_F(PackageTest, TruncationAnywhereIsAnError) {
    const std::string bytes = smallPackage();
    // Saved empty just to give it a file name, which none of the failed loads below may replace.
    VQCFormat package;
    package.save("full.vqz");
    // Tries every proper prefix, from the empty file to one byte short, so each field of each
    // record gets cut at some point.
    for (size_t n = 0; n < bytes.size(); ++n) {
        writeFile("cut.vqc", bytes.substr(0, n));
        EXPECT_THROW(package.load("cut.vqc"), std::runtime_error) << n;
    }
    writeFile("p.vqc", bytes);
    VQCFormat whole;
    whole.load("p.vqc");
    whole.save("p.vqz");
    const std::string compressed = readFile("p.vqz");
    // The same for the compressed form, where the cuts also fall in the gzip header and in the
    // trailer, after all the package data.
    for (size_t n = 0; n < compressed.size(); ++n) {
        writeFile("cut.vqz", compressed.substr(0, n));
        EXPECT_THROW(package.load("cut.vqz"), std::runtime_error) << n;
    }
    EXPECT_EQ(package.getFileName(), "full.vqz");
}

TEST_F(PackageTest, DamagedGzipTrailerIsAnError) {
    // Bytes after the last entry are never used, but the reader reads through
    // them to the trailer: the CRC-32 of the data, then its length.
    {
        // The inner block ends the stream's life, so the file is complete before it is read back.
        Core::gzofstream out("p.vqz", std::ios::binary);
        out << kExample << std::string(20000, '.');
    }
    const std::string good = readFile("p.vqz");
    EXPECT_NO_THROW(VQCFormat().load("p.vqz"));
    // The trailer is eight bytes long, so 8 from the end is the first CRC byte and 1 from the end
    // is the highest byte of the length. The data is 36 + 20000 = 20036 bytes; flipping the lowest
    // bit of that last byte makes the trailer claim 16,777,216 more. The compressed data itself
    // stays intact.
    for (size_t fromEnd : {8u, 1u}) {
        std::string bad = good;
        bad[bad.size() - fromEnd] ^= 0x01;
        writeFile("bad.vqz", bad);
        EXPECT_EQ(errorOf([&] { VQCFormat().load("bad.vqz"); }), "Damaged VQZ file") << fromEnd;
    }
}

TEST_F(PackageTest, EntriesAreObjectsFoundByTheirAddedName) {
    VQCFormat package;
    // Two objects with one name: the package tells entries apart by object, so both can be in it.
    Ref<Resource> first = resource("same"), second = resource("same");
    package.addResource(first);
    package.addResource(second);
    const std::string logBefore = readFile("log.txt");
    package.addResource(first);           // already an entry: no change, no log line
    package.addResource(Ref<Resource>()); // empty: never added
    EXPECT_EQ(readFile("log.txt"), logBefore);
    EXPECT_EQ(package.getEntries().size(), 2u);
    // An empty reference counts as contained, in line with addResource leaving it out without a
    // word.
    EXPECT_TRUE(package.contains(Ref<Resource>()));
    EXPECT_EQ(package.find("same"), first.get());

    first->setName("renamed"); // the entry keeps the name it was added with
    EXPECT_EQ(package.find("same"), first.get());
    EXPECT_TRUE(!package.find("renamed"));

    package.removeResource(first);
    // Removing the first holder of a name must uncover the next one, not lose the name.
    EXPECT_EQ(package.find("same"), second.get());
    EXPECT_FALSE(package.contains(first));

    // Sorting decides which of equal names comes first; clearing forgets all.
    Ref<Resource> other = resource("other"), early = resource("same");
    // A changed priority has no effect on the order until sortResources runs, so second is still
    // found first below.
    second->setPriority(5);
    package.addResource(other);
    package.addResource(early);
    EXPECT_EQ(package.find("same"), second.get());
    package.sortResources(); // other, early, second
    EXPECT_EQ(package.find("same"), early.get());
    package.clear();
    EXPECT_TRUE(package.getEntries().empty());
    package.addResource(early);
    package.addResource(second);
    package.addResource(other);
    // After the sort other stood first, and now it stands third. A position remembered from before
    // the clear would lead to the wrong entry.
    EXPECT_EQ(package.find("other"), other.get());
}

TEST_F(PackageTest, ImportFile) {
    // On a POSIX system a backslash is an ordinary character, so this creates one file in the
    // current directory with that whole text as its name.
    writeFile("C:\\data\\logo.png", "png bytes");
    fs::create_directory("data");
    writeFile("data/logo.png", "");
    VQCFormat package;
    // The part up to the last backslash is cut off, while the import below keeps its forward
    // slash. The two entries therefore have different names.
    EXPECT_EQ(package.importFile("C:\\data\\logo.png")->getName(), "logo.png");
    EXPECT_EQ(package.find("logo.png")->getBytes(), "png bytes");
    Ref<Resource> empty = package.importFile("data/logo.png");
    EXPECT_EQ(empty->getName(), "data/logo.png");
    // An empty file is a valid resource of size 0 and must not be taken for a failed read.
    EXPECT_EQ(empty->getSize(), 0u);

    // Too large for a package to be read back: a sparse file just over the cap.
    { std::ofstream big("big.bin", std::ios::binary); }
    fs::resize_file("big.bin", Core::kMaxStoredBytes + 1);
    const struct {
        std::string path, error;
    } refused[] = {
        {"missing.png", "unable to import resource from file missing.png"},
        {"data", "unable to import resource from file data"},
        {"big.bin", "unable to import resource from file big.bin: too large"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(errorOf([&] { package.importFile(c.path); }), c.error);
    // Just the two good imports: a refused file leaves no entry behind.
    EXPECT_EQ(package.getEntries().size(), 2u);
}

TEST_F(PackageTest, ReaderAndWriter) {
    Ref<Core::ResourceWriterVQC> writer(new Core::ResourceWriterVQC(new VQCFormat));
    // The file name decides whether the message says VQC or VQZ, even when there is no file to
    // look into.
    EXPECT_EQ(errorOf([&] { writer->open("none.vqc"); }), "Unable to open VQC file");
    EXPECT_EQ(errorOf([&] { writer->open("none.vqz"); }), "Unable to open VQZ file");
    writer->add(resource("a.txt", "abc"));
    writer->close();
    // The failed opens did not leave their names behind, so close() writes to the default name.
    EXPECT_EQ(readFile("default.vqc"), kExample);

    // Opening loads the package, closing rewrites it whole under its name.
    Ref<Core::ResourceWriterVQC> again(new Core::ResourceWriterVQC(new VQCFormat));
    again->open("default.vqc");
    again->add(resource("b.txt", "b"));
    again->close();
    Ref<Core::ResourceReaderVQC> reader(new Core::ResourceReaderVQC(new VQCFormat));
    reader->open("default.vqc");
    // The entry loaded from the file comes before the one added later, as both have the same
    // priority.
    EXPECT_EQ(entryNames(*reader->getFormat()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(reader->get("b.txt")->getBytes(), "b");
    EXPECT_TRUE(!reader->get("c.txt"));
}

TEST_F(PackageTest, FailedSaveLeavesTheOlderFileIntact) {
    VQCFormat small;
    small.addResource(resource("a.txt", "abc"));
    // Bytes that do not compress, so the gzip form is as large.
    std::string noise(32 * 1024, '\0');
    // A fixed seed gives the same noise on each run. The unsigned product wraps around, and the
    // top byte is taken because the low bits of such a generator repeat after short cycles.
    uint32_t state = 1;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    VQCFormat large;
    large.addResource(resource("noise", noise));
    // The directory does not exist, so this fails on opening, before anything is written.
    EXPECT_EQ(errorOf([&] { large.save("missing/p.vqc"); }), "Unable to open VQC file missing/p.vqc");

    for (const std::string name : {"p.vqc", "p.vqz"}) {
        small.save(name);
        const std::string before = readFile(name);
        // Writes past 4 KiB fail as on a full disk.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Lowers just the soft limit; the hard one stays, so the process may raise the soft limit
        // again afterwards.
        limited.rlim_cur = 4096;
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write return an error, which is the case to be tested.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        const std::string error = errorOf([&] { large.save(name); });
        // errorOf catches the exception, so the limit and the handler are restored even though the
        // save fails. It must happen before the checks and the next pass, which would otherwise
        // run under the limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        const std::string kind = name == "p.vqc" ? "VQC" : "VQZ";
        EXPECT_EQ(error, "Unable to write " + kind + " file " + name);
        EXPECT_EQ(readFile(name), before);
        // No save of this package has succeeded, so it still has its default name.
        EXPECT_EQ(large.getFileName(), "default.vqc");
    }
    // No temporary file is left behind.
    int files = 0;
    // Counts names with ".tmp" in them after both the plain and the gzip save have failed.
    for (const auto& entry : fs::directory_iterator("."))
        files += entry.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(files, 0);
}

} // namespace
