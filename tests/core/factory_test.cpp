#include <gtest/gtest.h>
#include <malloc.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Sanitizer.h"
#include "tests/support/ErrorText.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/HeldMeasure.h"
#include "tests/support/TestFiles.h"

namespace Sample {

struct Base : Core::Streamable {
    int32_t value = 0;
    void read(std::istream& in) override { Core::readInt32(in, value); }
    void write(std::ostream& out) const override { Core::writeInt32(out, value); }
};
struct Derived : Base {
    std::string text;
    void read(std::istream& in) override {
        Base::read(in);
        text = Core::readString(in);
    }
    void write(std::ostream& out) const override {
        Base::write(out);
        Core::writeString(out, text);
    }
};
struct Other : Core::Streamable {
    float f = 0;
    void read(std::istream& in) override { Core::readFloat(in, f); }
    void write(std::ostream& out) const override { Core::writeFloat(out, f); }
};
// Holds one nested typed object, so records can nest without end.
struct Box : Core::Streamable {
    Core::Ref<Core::Streamable> inner;
    void read(std::istream& in) override {
        uint8_t has = 0;
        Core::readUInt8(in, has);
        if (has)
            inner = Core::readObject<Core::Streamable>(in);
    }
    void write(std::ostream& out) const override {
        Core::writeUInt8(out, inner ? 1 : 0);
        if (inner)
            Core::writeObject(out, inner);
    }
};
// A nested object that holds more than its link.
struct Crate : Box {
    std::vector<char> buffer = std::vector<char>(256);
};
struct Unregistered : Base {};
// Holds a buffer its constructor makes.
struct Holder : Core::Streamable {
    std::vector<char> buffer = std::vector<char>(20000);
    void read(std::istream&) override {}
    void write(std::ostream&) const override {}
};

CORE_CREATOR(Base);
CORE_CREATOR(Derived);
CORE_CREATOR(Other);
CORE_CREATOR(Box);
CORE_CREATOR(Crate);
CORE_CREATOR(Holder);

} // namespace Sample

namespace {

using namespace std::string_literals;
using Core::Factory;
using TestSupport::errorOf;

void registerSamples() {
    Factory& f = Factory::instance();
    f.registerClass<Sample::Base>("Base", new Sample::BaseCreator);
    f.registerClass<Sample::Derived>("Derived", new Sample::DerivedCreator);
    f.registerClass<Sample::Other>("Other", new Sample::OtherCreator);
    f.registerClass<Sample::Box>("Box", new Sample::BoxCreator);
}

TEST(Factory, CreatesByNameAndTypeExactly) {
    registerSamples();
    Factory& f = Factory::instance();
    EXPECT_NE(dynamic_cast<Sample::Derived*>(f.create("Derived").get()), nullptr);
    EXPECT_NE(dynamic_cast<Sample::Other*>(f.create(typeid(Sample::Other)).get()), nullptr);
    EXPECT_TRUE(!f.create("derived")); // case-sensitive
    EXPECT_TRUE(!f.create(typeid(Sample::Unregistered)));
    EXPECT_TRUE(!f.findCreator("Nope"));
    EXPECT_TRUE(f.findCreator(typeid(Sample::Base)) != nullptr);
    EXPECT_EQ(f.classNames(), (std::vector<std::string>{"Base", "Box", "Derived", "Other"}));
}

TEST(Factory, ReRegistrationReplaces) {
    registerSamples();
    Factory& f = Factory::instance();
    // A second creator under an existing name replaces the first.
    f.registerClass<Sample::Other>("Base", new Sample::OtherCreator);
    EXPECT_NE(dynamic_cast<Sample::Other*>(f.create("Base").get()), nullptr);
    // A type registered again is written under the newer name; the older name still creates.
    f.registerClass<Sample::Derived>("Derived2", new Sample::DerivedCreator);
    Core::Ref<Sample::Derived> d(new Sample::Derived);
    std::ostringstream out;
    f.writeObject(out, d);
    EXPECT_EQ(out.str().substr(0, 9), "Derived2\0"s);
    EXPECT_NE(dynamic_cast<Sample::Derived*>(f.create("Derived").get()), nullptr);
}

TEST(TypedStream, RoundTripWithBytesAndLogLines) {
    registerSamples();
    Core::Log::instance().open();
    Core::Ref<Sample::Box> box(new Sample::Box);
    Core::Ref<Sample::Derived> d(new Sample::Derived);
    d->value = 258;
    d->text = "hi";
    box->inner = d;

    std::ostringstream out;
    Core::writeObject(out, box);
    EXPECT_EQ(out.str(), "Box\0\x01"s + "Derived\0\x02\x01\x00\x00hi\0"s);

    std::istringstream in(out.str());
    auto read = Core::readObject<Sample::Box>(in);
    auto inner = Core::refCast<Sample::Derived>(read->inner);
    ASSERT_TRUE(inner != nullptr);
    EXPECT_EQ(inner->value, 258);
    EXPECT_EQ(inner->text, "hi");
    // Written: outer before inner; read: inner (as the expected class) before outer.
    EXPECT_EQ(TestSupport::readFile("log.txt"), "class Sample::Box\nclass Core::Streamable\n"
                                                "class Core::Streamable\nclass Sample::Box\n");
}

TEST(TypedStream, SubclassAcceptedUnrelatedConsumedThenRejected) {
    registerSamples();
    std::istringstream in("Derived\0\x05\0\0\0x\0"s + "Other\0\0\0\x80\x3f"s + "Base\0\x07\0\0\0"s);
    auto base = Core::readObject<Sample::Base>(in);
    EXPECT_EQ(base->value, 5);
    EXPECT_EQ(errorOf([&] { Core::readObject<Sample::Base>(in); }),
              "unable to read class Sample::Base but found class Sample::Other");
    // The unrelated record was read in full: the next object follows.
    EXPECT_EQ(Core::readObject<Sample::Base>(in)->value, 7);
}

TEST(TypedStream, UnknownEmptyOrMissingClassNameFails) {
    registerSamples();
    for (const std::string& bytes : {"base\0\0\0\0\0"s, "\0"s, ""s}) {
        std::istringstream in(bytes);
        const std::string err = errorOf([&] { Core::readObject<Sample::Base>(in); });
        EXPECT_EQ(err.rfind("unable to read class Sample::Base", 0), 0u) << err;
    }
}

TEST(TypedStream, UnregisteredNameIsShownEscapedAndCut) {
    registerSamples();
    std::string garbage; // what a damaged package gives: any byte but 0, at length
    for (int i = 0; i < 250; ++i)
        garbage += char(1 + (i * 37) % 255);
    const std::string a62(62, 'a');
    const struct {
        std::string name, shown;
    } cases[] = {
        {"Thing", R"("Thing")"},
        {"a\x01\x7f\xe9\\\"b", R"("a\x01\x7f\xe9\x5c\x22b")"},
        {std::string(64, 'n'), '"' + std::string(64, 'n') + '"'},
        {std::string(65, 'n'), '"' + std::string(64, 'n') + "\"..."},
        // An escape that would pass the limit is left out whole.
        {a62 + "\x01", '"' + a62 + "\"..."},
        {a62 + "b\x01", '"' + a62 + "b\"..."},
        {garbage, R"("\x01&Kp\x95\xba\xdf\x05*Ot\x99\xbe\xe3\x09.Sx\x9d\xc2\xe7\x0d2W|"...)"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.name + '\0');
        EXPECT_EQ(errorOf([&] { Core::readObject<Sample::Base>(in); }),
                  "unable to read class Sample::Base but found unregistered class " + c.shown);
    }
}

// A damaged stream's class name can be megabytes long (a gzip stream makes
// them from a few bytes): only what an error shows of it is kept, and the
// read goes on past it.
TEST(TypedStream, ALongClassNameHoldsOnlyWhatItsErrorShows) {
    registerSamples();
    std::istringstream in(std::string(4 << 20, 'n') + '\0' + "next");
    std::string error;
    size_t peak = 0;
    {
        TestSupport::HeapPeak heap;
        error = errorOf([&] { Core::readObject<Sample::Base>(in); });
        peak = heap.peakBytes();
    }
    EXPECT_EQ(error, "unable to read class Sample::Base but found unregistered class \"" +
                         std::string(64, 'n') + "\"...");
    EXPECT_LT(peak, size_t(4096));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
}

// A name longer than a read keeps could never be read back.
TEST(Factory, ClassNamesLongerThanAReadKeepsAreRefused) {
    EXPECT_THROW(Core::Factory::instance().registerClass<Sample::Base>(std::string(66, 'n'),
                                                                       Core::Ref<Core::Creator>()),
                 std::logic_error);
}

TEST(TypedStream, RecordCutShortIsAnError) {
    registerSamples();
    // The last field of the last object is cut: nothing follows that would fail.
    const struct {
        std::string bytes, error;
    } cases[] = {
        {"Base\0\x07\0"s, "unable to read class Sample::Base: unexpected end of data"},
        {"Derived\0\x07\0\0\0ab"s, "unable to read class Sample::Derived: unexpected end of data"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { Core::readObject<Sample::Base>(in); }), c.error);
    }
}

TEST(TypedStream, WritingAnEmptyOrUnregisteredObjectIsAnError) {
    registerSamples();
    std::ostringstream out;
    EXPECT_THROW(Core::writeObject(out, Core::Ref<Sample::Base>()), std::runtime_error);
    EXPECT_EQ(errorOf([&] { Core::writeObject(out, Core::Ref<Sample::Base>(new Sample::Unregistered)); }),
              "unable to write class Sample::Unregistered: class not registered");
    EXPECT_EQ(out.str(), "");
}

TEST(TypedStream, NestingDepthIsLimited) {
    registerSamples();
    auto nested = [](int levels) {
        std::string bytes;
        for (int i = 0; i < levels; ++i)
            bytes += "Box\0\x01"s;
        return bytes + "Box\0\x00"s;
    };
    std::istringstream ok(nested(Core::kMaxObjectNesting - 1));
    EXPECT_NO_THROW(Core::readObject<Sample::Box>(ok));
    std::istringstream deep(nested(100000));
    EXPECT_EQ(errorOf([&] { Core::readObject<Sample::Box>(deep); }),
              "unable to read class Sample::Box: objects nested too deeply");
    // The factory is usable again afterwards.
    std::istringstream again(nested(3));
    EXPECT_NO_THROW(Core::readObject<Sample::Box>(again));
}

TEST(TypedStream, ObjectsBeingReadCountInTheContentTotal) {
    registerSamples();
    Factory::instance().registerClass<Sample::Crate>("Crate", new Sample::CrateCreator);
    // Nested as deep as a read allows, and cut short at the deepest: every
    // object is held by the read alone when it fails.
    std::string bytes;
    for (int i = 0; i < Core::kMaxObjectNesting - 1; ++i)
        bytes += "Crate\0\x01"s;
    bytes += "Crate\0"s;
    const TestSupport::Held held = TestSupport::measureHeld([&] {
        std::istringstream in(bytes);
        EXPECT_THROW(Core::readObject<Sample::Crate>(in), std::runtime_error);
    });
    EXPECT_GT(held.heapPeak, 250000);
    EXPECT_TRUE(held.within()) << held.describe();
    EXPECT_EQ(held.chargedEnd, 0);
}

TEST(Factory, FootprintIsMeasuredWhenTheClassIsRegistered) {
#ifndef QM_ADDRESS_SANITIZER
    // The sanitizer's allocator keeps its own count, which the factory reads.
    if (mallinfo2().uordblks == 0)
        GTEST_SKIP() << "the allocator does not tell what it holds";
#endif
    Factory& f = Factory::instance();
    f.registerClass<Sample::Holder>("Holder", new Sample::HolderCreator);
    // Known before any object of the class is read, so that no read pays for
    // measuring it, whatever the heap then holds.
    const int64_t footprint = f.findCreator("Holder")->footprint();
    EXPECT_GE(footprint, 20000);
    EXPECT_LT(footprint, int64_t(sizeof(Sample::Holder) + 20000 + 1024));
    EXPECT_EQ(f.footprint(*f.create("Holder"), 0), footprint);
}

TEST(Factory, DestroyInstanceAlsoDestroysTheLog) {
    Core::registerClasses();
    EXPECT_TRUE(Core::Log::instance().isOpen());
    Factory::destroyInstance();
    EXPECT_EQ(Factory::existingInstance(), nullptr);
    EXPECT_EQ(Core::Log::existingInstance(), nullptr);
    EXPECT_TRUE(!Factory::instance().create("Base"));
}

} // namespace
