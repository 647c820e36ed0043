/*
 * Checks the text that the shared log object puts in log.txt. Each test opens the log, which
 * starts the file afresh, then writes and compares the whole file, so one wrong tab or leftover
 * line fails it.
 */
#include <gtest/gtest.h>

#include "core/Log.h"
#include "tests/support/TestFiles.h"

namespace {

using TestSupport::readFile;

TEST(Log, LinesBeforeOpenAreDropped) {
    auto& log = Core::Log::instance();
    log.write("early");
    log.open();
    log.write("late");
    EXPECT_EQ(readFile("log.txt"), "late\n");
}

TEST(Log, SectionsIndentTheirContent) {
    auto& log = Core::Log::instance();
    log.open();
    log.beginSection("READ VQC");
    log.write("entry 0");
    log.beginSection("INNER");
    log.write("deep");
    // The depth drops before the closing heading is printed, so that heading lines up with its
    // opening one.
    log.endSection("INNER");
    log.endSection("READ VQC");
    EXPECT_EQ(readFile("log.txt"), "[ READ VQC ]\n"
                                   "\tentry 0\n"
                                   "\t[ INNER ]\n"
                                   "\t\tdeep\n"
                                   "\t[ INNER ]\n"
                                   "[ READ VQC ]\n");
    EXPECT_EQ(log.getDepth(), 0);
}

TEST(Log, WriteLocationAndNegativeDepth) {
    auto& log = Core::Log::instance();
    log.open();
    log.writeLocation("a", "B::c", 12, "m");
    log.endSection("X"); // unbalanced: depth -1, no indentation
    log.write("flat");
    // Y is printed flat and raises the depth from -1 to 0, Z raises it to 1, so only the last line
    // gets a tab.
    log.beginSection("Y");
    log.write("still flat");
    log.beginSection("Z");
    log.write("indented");
    EXPECT_EQ(readFile("log.txt"), "a : B::c +12\n\tm\n[ X ]\nflat\n[ Y ]\nstill flat\n[ Z ]\n\tindented\n");
}

TEST(Log, OpenReplacesEarlierContentAndDestroyStartsAgain) {
    TestSupport::writeFile("log.txt", "old run\n");
    Core::Log::instance().open();
    // Left open on purpose: the depth of 0 below then proves that a new object was made.
    Core::Log::instance().beginSection("S");
    EXPECT_EQ(readFile("log.txt"), "[ S ]\n");
    Core::Log::destroyInstance();
    // Must come before the next instance(), which creates the object again.
    EXPECT_EQ(Core::Log::existingInstance(), nullptr);
    EXPECT_EQ(Core::Log::instance().getDepth(), 0);
    EXPECT_FALSE(Core::Log::instance().isOpen());
}

} // namespace
