#include "core/DrawWork.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"

namespace Core {

namespace {

// Fractions of the plan, in parts of kScale: fine enough that a count of
// kMaxCount copies keeps its share to within a copy (a coarser one rounds a
// few copies of millions down to one), and that a copy drawn in part asking a
// million budgets keeps its share of the budget.
constexpr int64_t kScale = int64_t(1) << 40;
// A point system thinned still draws this many of its units (or all it has).
constexpr int64_t kMinPoints = 4096;
// What things with no plan yet may draw past the budget, each thing's first
// copy once.
constexpr int64_t kFirstFrameOverdraft = kFrameDrawUnits / 8;
// A copy costing more than this many times what its thing's copies asked on
// average in the last frame is not what the plan counted on.
constexpr int64_t kPlanGrowth = 2;
// Counts past this are taken as it, so that products of two stay in range.
constexpr int64_t kMaxCount = int64_t(1) << 31;

struct Entry {
    // This frame's tally.
    int64_t asked = 0;
    int64_t units = 0;
    // The plan made from the last frame's tally: of planCount copies, keep are
    // drawn (an even spread); planCount 0 means no plan.
    int64_t planCount = 0;
    int64_t keep = 0;
    // Whether this frame drew it in part (points, or a share of a copy).
    bool points = false;
    // What a copy asked on average in the last frame, and whether that frame
    // drew it in part: what copies passed over unmeasured are tallied at.
    int64_t planEach = 0;
    bool planPoints = false;
    // Turns: the frame of its last turn, and its place among equals.
    int64_t lastTurn = 0;
    uint64_t order = 0;
};

// Drawing runs on one thread.
std::unordered_map<const void*, Entry> g_entries;
FrameStamp g_stamp;
int64_t g_frames = 0;
int64_t g_resets = 0;
uint64_t g_order = 0;
int64_t g_used = 0;
int64_t g_asked = 0;
int64_t g_pointScale = kScale;
bool g_logged = false;
// The frame the tally counts, and whether budgets were lifted in it: a plan is
// made only from the frame just before, drawn within budgets.
uint64_t g_tallyFrame = 0;
bool g_tallyLifted = false;

int64_t saturatedAdd(int64_t a, int64_t b) {
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t pointUnits(int64_t units, int64_t scale) {
    if (scale >= kScale)
        return units;
    return std::max(std::min(units, kMinPoints), int64_t(__int128(units) * scale / kScale));
}

// How many of the first x copies lie on the even spread of keep out of count.
int64_t spreadBelow(int64_t x, int64_t keep, int64_t count) {
    if (keep >= count)
        return std::min(x, count);
    return std::min(keep, (std::min(x, count) * keep + count - 1) / count);
}

bool onSpread(int64_t n, int64_t keep, int64_t count) {
    return spreadBelow(n + 1, keep, count) > spreadBelow(n, keep, count);
}

void refused() {
    if (g_logged)
        return;
    g_logged = true;
    if (Log* log = Log::existingInstance())
        log->write("frame budget: drawn work past " + std::to_string(kFrameDrawUnits) +
                   " units a frame; copies are thinned to an even spread");
}

// The largest fraction f in 0..scale whose cost(f), growing with f, stays
// within budget (cost(0) does).
template <class Cost> int64_t largestWithin(const Cost& cost, int64_t scale, int64_t budget) {
    int64_t low = 0, high = scale;
    while (low < high) {
        const int64_t mid = low + (high - low + 1) / 2;
        if (cost(mid) <= budget)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

struct Item {
    Entry* entry;
    int64_t count;
    int64_t each;
    bool points;
};

// Plans this frame from the last frame's tally, which asked total units.
void plan(std::vector<Item>& items) {
    const int64_t budget = kFrameDrawUnits;
    // Copies thinned first: every thing keeps at least one.
    auto kept = [](const Item& i, int64_t f) {
        return std::max<int64_t>(1, int64_t(__int128(i.count) * f / kScale));
    };
    auto copiesCost = [&](int64_t f) {
        int64_t cost = 0;
        for (const Item& i : items)
            cost = saturatedAdd(cost, int64_t(std::min<__int128>(__int128(kept(i, f)) * i.each, INT64_MAX)));
        return cost;
    };
    if (copiesCost(0) <= budget) {
        const int64_t f = largestWithin(copiesCost, kScale, budget);
        for (Item& i : items)
            i.entry->keep = kept(i, f);
        return;
    }
    for (Item& i : items)
        i.entry->keep = 1;
    // Points next, one copy of every thing drawn.
    auto pointsCost = [&](int64_t g) {
        int64_t cost = 0;
        for (const Item& i : items)
            cost = saturatedAdd(cost, i.points ? pointUnits(i.each, g) : i.each);
        return cost;
    };
    if (pointsCost(0) <= budget) {
        g_pointScale = largestWithin(pointsCost, kScale, budget);
        return;
    }
    // Turns last: the things that waited longest draw first, one copy each.
    g_pointScale = 0;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.entry->lastTurn != b.entry->lastTurn ? a.entry->lastTurn < b.entry->lastTurn
                                                      : a.entry->order < b.entry->order;
    });
    int64_t used = 0;
    for (Item& i : items) {
        const int64_t cost = i.points ? pointUnits(i.each, 0) : i.each;
        if (used == 0 || cost <= budget - used) {
            used = saturatedAdd(used, cost);
            i.entry->lastTurn = g_frames;
        } else {
            i.entry->keep = 0;
        }
    }
}

void newFrame() {
    ++g_frames;
    g_pointScale = kScale;
    if (g_tallyLifted || (framesNumbered() && frameNumber() != g_tallyFrame + 1))
        g_entries.clear();
    g_tallyFrame = frameNumber();
    g_tallyLifted = budgetsLifted();
    std::vector<Item> items;
    int64_t total = 0;
    for (auto it = g_entries.begin(); it != g_entries.end();) {
        Entry& e = it->second;
        // A thing not drawn in the last frame needs no plan.
        if (e.asked == 0) {
            it = g_entries.erase(it);
            continue;
        }
        e.planCount = std::min(e.asked, kMaxCount);
        e.keep = e.planCount;
        e.planEach = std::max<int64_t>(1, e.units / e.asked);
        e.planPoints = e.points;
        items.push_back({&e, e.planCount, e.planEach, e.points});
        // A mesh drawn in part in one frame may be drawn whole in the next.
        e.points = false;
        total = saturatedAdd(total, e.units);
        e.asked = 0;
        e.units = 0;
        ++it;
    }
    if (total > kFrameDrawUnits)
        plan(items);
    g_used = 0;
    g_asked = 0;
}

Entry& enter(const void* key, double t) {
    if (g_stamp.enter(t))
        newFrame();
    g_tallyLifted = g_tallyLifted || budgetsLifted();
    auto [it, added] = g_entries.try_emplace(key);
    if (added)
        it->second.order = ++g_order;
    return it->second;
}

// Counts count copies of e costing each units apiece in this frame's tally;
// how many of e's copies came before them.
int64_t tally(Entry& e, int64_t count, int64_t each) {
    const int64_t before = e.asked;
    e.asked = saturatedAdd(e.asked, count);
    e.units = saturatedAdd(e.units, count * each);
    g_asked = saturatedAdd(g_asked, count * each);
    return before;
}

// What a copy of e asked on average in this frame so far, or else in the
// last: what copies passed over unmeasured are tallied at.
int64_t averageCopy(const Entry& e) {
    return e.asked > 0 ? std::max<int64_t>(1, e.units / e.asked) : e.planEach;
}

// Whether copies of e after its first, granted about each apiece, find
// nothing left in the frame's budget: without a plan (new in this frame), or
// when its copies grew past the plan (particles spawned since, a flock spread
// over the window), whose count keeps more of them than fit. A thing drawn as
// planned is left to its plan, which copies of unlike costs follow.
bool spentFor(const Entry& e, int64_t each) {
    const bool grown = e.planCount == 0 || averageCopy(e) > kPlanGrowth * e.planEach;
    return grown && kFrameDrawUnits - g_used < each;
}

// Tallies count copies of e passed over, at averageCopy; they are refused.
void tallyPassed(Entry& e, int64_t count) {
    tally(e, count, std::min(averageCopy(e), kMaxCount));
    refused();
}

// Whether a thing's first copy with no plan yet (new in this frame) may still
// be drawn: the frame is within the budget and a little past it.
bool withinOverdraft() {
    return g_used < kFrameDrawUnits + kFirstFrameOverdraft;
}

// Whether the plan keeps copy n of e.
bool planned(const Entry& e, int64_t n) {
    if (e.planCount == 0 || e.keep >= e.planCount)
        return true;
    return n < e.planCount && onSpread(n, e.keep, e.planCount);
}

} // namespace

namespace DrawWork {

bool copy(const void* key, int64_t units, double t) {
    // Counts above kMaxCount are taken as it: such a copy is far past the
    // budget either way.
    return copies(key, 1, units, t) == 1;
}

int64_t copies(const void* key, int64_t count, int64_t each, double t) {
    Entry& e = enter(key, t);
    count = std::clamp<int64_t>(count, 0, kMaxCount);
    each = std::clamp<int64_t>(each, 0, kMaxCount);
    const int64_t n = tally(e, count, each);
    if (budgetsLifted()) {
        g_used = saturatedAdd(g_used, count * each);
        return count;
    }
    int64_t kept = count;
    if (e.planCount != 0 && e.keep < e.planCount)
        kept = spreadBelow(n + count, e.keep, e.planCount) - spreadBelow(n, e.keep, e.planCount);
    const int64_t fit = each > 0 ? std::max<int64_t>(kFrameDrawUnits - g_used, 0) / each : kept;
    // The thing's first copy is drawn whenever its plan keeps it and it costs
    // about what the plan counted on. A thing with no plan (new in this
    // frame, as every thing is in the first), or one grown past its plan (a
    // strip built anew facing the eye fills the window where it lay edge on),
    // is drawn so while the frame is within the budget and a little past it
    // (small things after a heavy one stay whole): past that it waits for the
    // turn the next frame's plan gives it, so that no number of distinct
    // things, however they grow, makes a frame hang.
    const bool asPlanned = e.planCount != 0 && each <= kPlanGrowth * e.planEach;
    const bool first = n == 0 && (asPlanned || withinOverdraft());
    const int64_t least = first ? std::min<int64_t>(kept, 1) : 0;
    const int64_t drawn = std::max(std::min(kept, fit), least);
    // Drawn before any plan, it has had its turn.
    if (drawn > 0 && e.planCount == 0)
        e.lastTurn = g_frames;
    if (drawn < count)
        refused();
    g_used = saturatedAdd(g_used, drawn * each);
    return drawn;
}

bool passOver(const void* key, int64_t count, double t) {
    Entry& e = enter(key, t);
    count = std::clamp<int64_t>(count, 0, kMaxCount);
    // A thing drawn in part pays by the call, not by the copy.
    if (count == 0 || budgetsLifted() || e.points || e.planPoints)
        return false;
    const int64_t n = e.asked;
    const bool spent = n > 0 && spentFor(e, averageCopy(e));
    if (!spent && (e.planCount == 0 || e.keep >= e.planCount ||
                   spreadBelow(n + count, e.keep, e.planCount) > spreadBelow(n, e.keep, e.planCount)))
        return false;
    tallyPassed(e, count);
    return true;
}

bool passOverPoints(const void* key, double t) {
    Entry& e = enter(key, t);
    if (budgetsLifted())
        return false;
    // A copy after the first gets nothing once the frame's budget is spent;
    // one whose copies grew past the plan, once less is left than they are
    // granted on average.
    const bool spent = e.asked > 0 && (e.planCount == 0 ? g_used >= kFrameDrawUnits
                                                        : spentFor(e, pointUnits(averageCopy(e), g_pointScale)));
    if (!spent && (e.planCount == 0 || planned(e, e.asked)))
        return false;
    e.points = true;
    tallyPassed(e, 1);
    return true;
}

int64_t points(const void* key, int64_t units, double t) {
    Entry& e = enter(key, t);
    units = std::max<int64_t>(units, 0);
    e.points = true;
    const int64_t n = tally(e, 1, units);
    if (budgetsLifted()) {
        g_used = saturatedAdd(g_used, units);
        return units;
    }
    if (!planned(e, n)) {
        refused();
        return 0;
    }
    int64_t granted = e.planCount != 0 ? pointUnits(units, g_pointScale) : units;
    const int64_t left = std::max<int64_t>(kFrameDrawUnits - g_used, 0);
    // A system's first copy shows a few points at least, but one with no
    // plan yet (new in this frame) only while the frame is within a little
    // past the budget, as copies() draws a thing's first copy.
    const bool first = n == 0 && (e.planCount != 0 || withinOverdraft());
    if (granted > left)
        granted = first ? std::max(left, std::min(granted, kMinPoints)) : 0;
    if (granted > 0 && e.planCount == 0)
        e.lastTurn = g_frames;
    if (granted < units)
        refused();
    g_used = saturatedAdd(g_used, granted);
    return granted;
}

int64_t share(const void* key, int64_t units, double t) {
    return points(key, units, t);
}

bool surplus(const void* key, int64_t units, int64_t asked, double t) {
    Entry& e = enter(key, t);
    units = std::max<int64_t>(units, 0);
    asked = std::max<int64_t>(asked, 0);
    e.units = saturatedAdd(e.units, asked);
    g_asked = saturatedAdd(g_asked, asked);
    if (!budgetsLifted() && units > std::max<int64_t>(kFrameDrawUnits - g_used, 0)) {
        refused();
        return false;
    }
    g_used = saturatedAdd(g_used, units);
    return true;
}

int64_t pointsDrawn(const void* key, int64_t count, double t) {
    count = std::clamp<int64_t>(count, 0, kMaxCount);
    const int64_t granted = points(key, count * kPointUnits + kDrawCallUnits, t) - kDrawCallUnits;
    return std::clamp<int64_t>(granted / kPointUnits, 0, count);
}

int64_t drawnUnits() {
    return g_used;
}

int64_t askedUnits() {
    return g_asked;
}

int64_t framesStarted() {
    return g_frames;
}

int64_t resets() {
    return g_resets;
}

void reset() {
    ++g_resets;
    g_entries.clear();
    g_stamp.reset();
    g_used = 0;
    g_asked = 0;
    g_pointScale = kScale;
    g_logged = false;
    g_tallyFrame = 0;
    g_tallyLifted = false;
}

} // namespace DrawWork

int64_t scatteredCopy(int64_t j, int64_t drawn, int64_t count) {
    if (drawn >= count)
        return j;
    const int64_t start = int64_t(__int128(j) * count / drawn);
    const int64_t end = int64_t(__int128(j + 1) * count / drawn);
    // A mix of the stratum and the spread (splitmix64's finaliser): no
    // stride or period of the copies follows it.
    uint64_t h = uint64_t(j) * 0x9e3779b97f4a7c15ull ^ (uint64_t(count) << 32 | uint64_t(drawn));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return start + int64_t(h % uint64_t(std::max<int64_t>(end - start, 1)));
}

} // namespace Core
