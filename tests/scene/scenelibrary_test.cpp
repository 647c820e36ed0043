// The scene library and the scene-collection resource that fills it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Resource.h"
#include "scene/SceneLibrary.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using SceneSupport::node;
using TestSupport::Bytes;
using TestSupport::errorOf;

// The library lives behind a static instance, so scenes added in one test would still be there in
// the next. Each test ends by destroying it, ahead of the base fixture's own teardown.
class SceneLibraryTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::SceneLibrary::destroy();
        SceneSupport::SceneTest::TearDown();
    }
};

// The root is named after the scene, so "outro" gets "outro-root" and a test can tell that a scene
// came back with its own root.
Ref<SG::Scene> scene(const std::string& name) {
    Ref<SG::Scene> s(new SG::Scene);
    s->setName(name);
    s->setRoot(node(name + "-root"));
    return s;
}

// A plain resource record named name, with no properties or data.
std::string resourceRecord(const std::string& name) {
    Core::Resource r;
    r.setName(name);
    std::ostringstream out;
    r.write(out);
    return out.str();
}

// Takes exactly four characters of magic, without the terminator, then one byte each for version
// and flags.
std::string header(const char* magic, uint8_t version, uint8_t flags) {
    return Bytes().raw(magic, 4).u8(version).u8(flags).s;
}

// Names come in library order with duplicates kept, so a comparison checks order and count as well
// as content.
std::vector<std::string> libraryNames() {
    std::vector<std::string> names;
    for (const auto& s : SG::SceneLibrary::instance().getScenes())
        names.push_back(s->getName());
    return names;
}

// Gives the text of the error the read raised, or "no error" when it raised none. The caller keeps
// the resource and can write it out afterwards.
std::string readResource(const std::string& bytes, SG::SceneResource& resource) {
    std::istringstream in(bytes);
    return errorOf([&] { resource.read(in); });
}

TEST_F(SceneLibraryTest, ResourceFillsTheLibraryAndWritesItBack) {
    const std::string scenes = Bytes()
                                   .u32(2)
                                   .bytes(SceneSupport::bytesOf(scene("intro")))
                                   .bytes(SceneSupport::bytesOf(scene("outro")))
                                   .s;
    // Present before the read and absent from the names checked after it: reading replaces the
    // library's content and does not append to it.
    SG::SceneLibrary::instance().add(scene("stale"));
    SG::SceneResource resource;
    EXPECT_EQ(resource.getPriority(), 10000);
    // The record is stored as "other.sg", yet the resource is called "scenes.sg" after the read,
    // and that is the name the written record carries.
    ASSERT_EQ(readResource(resourceRecord("other.sg") + header("SCEN", 16, 0) + scenes, resource),
              "no error");
    EXPECT_EQ(resource.getName(), "scenes.sg");
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"intro", "outro"}));
    EXPECT_EQ(SG::SceneLibrary::instance().find("outro")->getRoot()->getName(), "outro-root");

    std::ostringstream out;
    resource.write(out);
    EXPECT_EQ(out.str(), resourceRecord("scenes.sg") + header("SCEN", 16, 0) + scenes);

    // Count 0 empties the library.
    EXPECT_EQ(readResource(resourceRecord("scenes.sg") + header("SCEN", 16, 0) + Bytes().u32(0).s, resource),
              "no error");
    EXPECT_TRUE(libraryNames().empty());
}

TEST_F(SceneLibraryTest, BadResourcesFailClearly) {
    const std::string one = SceneSupport::bytesOf(scene("one"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
        std::vector<std::string> left; // the library afterwards
    };
    // A fault in the header is reported before the library is touched, so the scene added
    // beforehand is still there.
    const std::vector<std::string> untouched{"stale"};
    // The first three headers pin the order of the checks: "SCEM" with version 17 and flags 1 is
    // wrong in all three fields and reports the magic, "SCEN" with 17 and 1 reports the version,
    // and only 16 with 1 gets as far as the flags. Past the header the old scenes are gone: a
    // count of 1000 leaves nothing, although one whole scene follows it, while a bad second entry
    // leaves the first one in place.
    const std::vector<Case> cases = {
        {"last magic byte", header("SCEM", 17, 1) + Bytes().u32(0).s, "unable to read scene resource",
         untouched},
        {"version", header("SCEN", 17, 1) + Bytes().u32(0).s, "unsupported scene resource version",
         untouched},
        {"flags", header("SCEN", 16, 1) + Bytes().u32(0).s, "unsupported scene resource flags", untouched},
        {"short header", std::string("SCEN"), "unable to read scene resource", untouched},
        {"count beyond the data",
         header("SCEN", 16, 0) + Bytes().u32(1000).bytes(one).s,
         "unable to read scenes",
         {}},
        {"entry not a scene",
         header("SCEN", 16, 0) + Bytes().u32(2).bytes(one).bytes(SceneSupport::bytesOf(node("n"))).s,
         "unable to read class SG::Scene",
         {"one"}},
    };
    for (const auto& c : cases) {
        // Every case starts from a library holding "stale" alone, whatever the case before it left
        // behind.
        SG::SceneLibrary::destroy();
        SG::SceneLibrary::instance().add(scene("stale"));
        SG::SceneResource resource;
        // Only the start of the message is compared, so details may follow it. A read that wrongly
        // succeeds gives "no error" and fails here too.
        EXPECT_EQ(readResource(resourceRecord("scenes.sg") + c.bytes, resource).substr(0, c.error.size()),
                  c.error)
            << c.what;
        EXPECT_EQ(libraryNames(), c.left) << c.what;
    }
}

TEST_F(SceneLibraryTest, AddKeepsOneEntryPerSceneAndFindTakesTheFirst) {
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    Ref<SG::Scene> first = scene("same"), second = scene("same");
    library.add(first);
    library.add(second);
    // Adding is checked by identity, not by name: this third call changes nothing, while second
    // went in despite sharing its name with first.
    library.add(first);
    EXPECT_EQ(library.getScenes().size(), 2u);
    EXPECT_EQ(library.find("same"), first);
    EXPECT_EQ(library.find("Same"), nullptr);
    // Removal also goes by identity, so the other scene of that name stays and is now the one
    // found.
    library.remove(first);
    EXPECT_EQ(library.find("same"), second);
}

TEST_F(SceneLibraryTest, ReadKeepsScenesOfOneNameAndFindFollowsRenames) {
    const std::string scenes = Bytes()
                                   .u32(3)
                                   .bytes(SceneSupport::bytesOf(scene("same")))
                                   .bytes(SceneSupport::bytesOf(scene("other")))
                                   .bytes(SceneSupport::bytesOf(scene("same")))
                                   .s;
    SG::SceneResource resource;
    ASSERT_EQ(readResource(resourceRecord("scenes.sg") + header("SCEN", 16, 0) + scenes, resource), "no error");
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"same", "other", "same"}));
    // A copy of the references, which keeps hold of the three scenes by position: "same" at 0,
    // "other" at 1, "same" at 2.
    const std::vector<Ref<SG::Scene>> held = library.getScenes();
    EXPECT_EQ(library.find("same"), held[0]);

    // Renamed after they were found.
    held[0]->setName("first");
    // Lookup goes by the names scenes have now. With the scene at 0 renamed, the first "same" is
    // the one at 2.
    EXPECT_EQ(library.find("same"), held[2]);
    EXPECT_EQ(library.find("first"), held[0]);
    held[1]->setName("first"); // the earlier of the two still wins
    EXPECT_EQ(library.find("first"), held[0]);
    EXPECT_EQ(library.find("other"), nullptr);

    // Reading a held scene anew renames it as well.
    std::ostringstream record;
    scene("again")->write(record);
    std::istringstream in(record.str());
    // The read fills the existing object, which stays in the library under its new name. It was
    // the last scene called "same", so that name finds nothing afterwards.
    held[2]->read(in);
    EXPECT_EQ(library.find("again"), held[2]);
    EXPECT_EQ(library.find("same"), nullptr);
}

} // namespace
