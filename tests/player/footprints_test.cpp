// Every class the player reads is charged its footprint for each object a
// stored list makes: the footprint must cover what a fresh object holds on
// the heap, whatever blocks the allocator had cached when it was measured.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/Factory.h"
#include "player/Libraries.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/HeldBytes.h"

namespace {

TEST(ClassFootprints, CoverWhatAFreshObjectHolds) {
    Libraries::registerClasses();
    Core::Factory& factory = Core::Factory::instance();
    for (const std::string& name : factory.classNames()) {
        SCOPED_TRACE(name);
        int64_t held = 0;
        {
            TestSupport::HeapPeak heap;
            const Core::Ref<Core::Streamable> made = factory.create(name);
            ASSERT_TRUE(made);
            held = heap.heldBytes();
        }
        const int64_t footprint = factory.findCreator(name)->footprint();
        EXPECT_LE(double(held), double(footprint) * (1.0 + TestSupport::kHeldSlackFraction))
            << "footprint " << footprint << ", held " << held;
    }
    Libraries::destroyLibraries();
}

} // namespace
