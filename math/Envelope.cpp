/*
 * Evaluates a curve of value against time, held as a doubly linked list of keys in time order, and
 * edits, reads, writes and copies that list. evaluate() first treats a time outside the keys by
 * the pre or post behaviour, then segmentStart() finds the key before it, and the next key's shape
 * picks the interpolation. The envelope owns its keys and deletes them. Long lists are searched
 * through an index built on demand, so code that adds, removes or moves keys in time must mark it
 * stale.
 */
#include "math/Envelope.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "core/Convert.h"
#include "core/StoredCount.h"

namespace Math {

namespace {

// Stored size of one key: six fields and four parameters of 4 bytes each, 10 x 4 = 40. It has to
// follow EnvelopeKey::read() and write().
constexpr uint64_t kKeyBytes = 40;
// Below this many keys the walk from the first key is as fast as any index.
constexpr int32_t kIndexedKeys = 16;
// Nested bisection steps of one two-dimensional Bezier search.
constexpr int kBezierSearchDepth = 256;

// Times ascend and none is NaN.
bool inOrder(const EnvelopeKey* first) {
    for (const EnvelopeKey* k = first; k; k = k->next)
        if (std::isnan(k->time) || (k->prev && k->time < k->prev->time))
            return false;
    return true;
}

} // namespace

// ---- keys

void EnvelopeKey::copyData(const EnvelopeKey& other) {
    // The links and the owner are not copied, so the target stays in its own list. Its time may
    // change, though, and the owner then needs keysChanged().
    value = other.value;
    time = other.time;
    shape = other.shape;
    tension = other.tension;
    continuity = other.continuity;
    bias = other.bias;
    std::copy(std::begin(other.param), std::end(other.param), param);
}

// The field order is the stored format and mirrors write(). Failure is not tested here;
// Envelope::read() checks the stream after each key.
void EnvelopeKey::read(std::istream& in) {
    Core::readFloat(in, value);
    Core::readFloat(in, time);
    Core::readInt32(in, shape);
    Core::readFloat(in, tension);
    Core::readFloat(in, continuity);
    Core::readFloat(in, bias);
    for (float& p : param)
        Core::readFloat(in, p);
}

void EnvelopeKey::write(std::ostream& out) const {
    Core::writeFloat(out, value);
    Core::writeFloat(out, time);
    Core::writeInt32(out, shape);
    Core::writeFloat(out, tension);
    Core::writeFloat(out, continuity);
    Core::writeFloat(out, bias);
    for (float p : param)
        Core::writeFloat(out, p);
}

// The new key is in no list and belongs to the caller until an envelope takes it over through
// addKey().
EnvelopeKey* makeKey(int32_t shape, float value, float time, float tension, float continuity, float bias,
                     float p0, float p1, float p2, float p3) {
    EnvelopeKey* key = new EnvelopeKey;
    key->shape = shape;
    key->value = value;
    key->time = time;
    key->tension = tension;
    key->continuity = continuity;
    key->bias = bias;
    key->param[0] = p0;
    key->param[1] = p1;
    key->param[2] = p2;
    key->param[3] = p3;
    return key;
}

EnvelopeKey* makeTCBKey(float value, float time, float tension, float continuity, float bias) {
    return makeKey(KeyTCB, value, time, tension, continuity, bias, 0, 0, 0, 0);
}

EnvelopeKey* makeHermiteKey(float value, float time) {
    return makeKey(KeyHermite, value, time, 0, 0, 0, 0, 0, 0, 0);
}

EnvelopeKey* makeBezierKey(float value, float time, float p0, float p1, float p2, float p3) {
    return makeKey(KeyBezier, value, time, 0, 0, 0, p0, p1, p2, p3);
}

EnvelopeKey* makeLinearKey(float value, float time) {
    return makeKey(KeyLinear, value, time, 0, 0, 0, 0, 0, 0, 0);
}

EnvelopeKey* makeSteppedKey(float value, float time) {
    return makeKey(KeyStepped, value, time, 0, 0, 0, 0, 0, 0, 0);
}

EnvelopeKey* makeBezier2DKey(float value, float time, float p0, float p1, float p2, float p3) {
    return makeKey(KeyBezier2D, value, time, 0, 0, 0, p0, p1, p2, p3);
}

EnvelopeKey* makeAutoHermiteKey(float value, float time) {
    return makeKey(KeyAutoHermite, value, time, 0, 0, 0, 0, 0, 0, 0);
}

// Derives the parameters from the neighbours, so the key must be linked and the neighbours' values
// final. At either end of the list Hermite and Bezier keys keep the parameters they have, while
// automatic ones are set to zero. The neighbours' own tangents are not updated.
void computeKeyTangents(EnvelopeKey& key) {
    const EnvelopeKey* p = key.prev;
    const EnvelopeKey* q = key.next;
    switch (key.shape) {
    case KeyHermite:
    case KeyBezier:
    case KeyAutoHermite:
        if (p && q) {
            key.param[0] = (q->value - p->value) * 0.5f;
            key.param[1] = q->next ? (q->next->value - key.value) * 0.5f : 0.0f;
        } else if (key.shape == KeyAutoHermite) {
            key.param[0] = key.param[1] = 0.0f;
        }
        break;
    case KeyBezier2D:
        // The parameters are handle offsets from the key as time and value pairs, the first
        // towards the previous key and the second towards the next, each half the way: a next key
        // 4 later and 10 higher gives (2, 5). A missing neighbour gives a zero handle.
        key.param[0] = p ? (p->time - key.time) * 0.5f : 0.0f;
        key.param[1] = p ? (p->value - key.value) * 0.5f : 0.0f;
        key.param[2] = q ? (q->time - key.time) * 0.5f : 0.0f;
        key.param[3] = q ? (q->value - key.value) * 0.5f : 0.0f;
        break;
    default:
        break;
    }
}

// ---- curve helpers

float Envelope::range(float t, float lo, float hi, int64_t* n) {
    const float r = hi - lo;
    // A span so short that the time is past counting in it (or an infinite
    // time) wraps as an empty span does, rather than to an infinity or NaN.
    const float spans = r == 0.0f ? 0.0f : (t - lo) / r;
    if (r == 0.0f || !std::isfinite(spans)) {
        if (n)
            *n = 0;
        return lo;
    }
    // floor rounds down for negative quotients too, so times before lo also land in the span: for
    // 0 to 10, a time of -5 becomes 5.
    const float wrapped = t - r * std::floor(spans);
    if (n) {
        // Adding a half away from zero before truncating rounds to the nearest whole number, so a
        // small float error does not lose a span. For 0 to 10, a time of 25 wraps to 5, and (5 -
        // 25) / 10 - 0.5 = -2.5 gives n = 2; a time of -5 gives n = -1.
        const float c = t < wrapped ? 0.5f : -0.5f;
        // Tiny spans at large times give counts far beyond 32 bits.
        *n = Core::saturateToInt<int64_t>(-std::trunc((wrapped - t) / r + c));
    }
    return wrapped;
}

void Envelope::hermite(float u, float& h1, float& h2, float& h3, float& h4) {
    // h1 and h2 weigh the end values and h3 and h4 the end slopes. h1 + h2 is 1, and at u = 0.5
    // the four are 0.5, 0.5, 0.125 and -0.125.
    const float u2 = u * u;
    const float u3 = u * u2;
    h2 = 3.0f * u2 - 2.0f * u3;
    h1 = 1.0f - h2;
    h4 = u3 - u2;
    h3 = h4 - u2 + u;
}

float Envelope::outgoing(const EnvelopeKey& k0, const EnvelopeKey& k1) {
    const EnvelopeKey* p = k0.prev;
    // Slopes here are the value change over the whole segment, not per unit of time. s is the
    // segment's share of the time between the neighbours of k0: with keys at 0, 1 and 4, the
    // segment from 1 to 4 has s = 3 / 4. The first key has no key before it and uses its own
    // segment alone.
    const float s = p ? (k1.time - k0.time) / (k1.time - p->time) : 1.0f;
    switch (k0.shape) {
    case KeyTCB: {
        const float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
        const float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
        const float d = k1.value - k0.value;
        return p ? ((k0.value - p->value) * a + b * d) * s : b * d;
    }
    case KeyHermite:
    case KeyBezier:
    case KeyAutoHermite:
        return p ? k0.param[1] * s : k0.param[1];
    // Gives what a TCB key with zero tension, continuity and bias gives. It is needed when a
    // curved segment starts at a linear key, since the later key decides the interpolation.
    case KeyLinear: {
        const float d = k1.value - k0.value;
        return p ? (k0.value - p->value + d) * s : d;
    }
    case KeyBezier2D: {
        // The handle's rise over its run, stretched to the segment: a handle of (2, 5) on a
        // segment 4 long gives 5 x 4 / 2 = 10. A run of almost nothing is counted as 0.00001,
        // which avoids a division by zero.
        const float v = k0.param[3] * (k1.time - k0.time);
        return std::fabs(k0.param[2]) > 0.00001f ? v / k0.param[2] : v * 100000.0f;
    }
    default:
        return 0.0f;
    }
}

float Envelope::incoming(const EnvelopeKey& k0, const EnvelopeKey& k1) {
    const EnvelopeKey* q = k1.next;
    // Mirrors outgoing() at the segment's end, with k1's shape and the key after it. Continuity
    // enters with the opposite sign there, so a value other than 0 makes the arriving and leaving
    // slopes of a TCB key differ.
    const float s = q ? (k1.time - k0.time) / (q->time - k0.time) : 1.0f;
    switch (k1.shape) {
    case KeyTCB: {
        const float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
        const float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
        const float d = k1.value - k0.value;
        return q ? ((q->value - k1.value) * b + a * d) * s : a * d;
    }
    case KeyHermite:
    case KeyBezier:
    case KeyAutoHermite:
        return q ? k1.param[0] * s : k1.param[0];
    case KeyLinear: {
        const float d = k1.value - k0.value;
        return q ? (q->value - k1.value + d) * s : d;
    }
    case KeyBezier2D: {
        const float v = k1.param[1] * (k1.time - k0.time);
        return std::fabs(k1.param[0]) > 0.00001f ? v / k1.param[0] : v * 100000.0f;
    }
    default:
        return 0.0f;
    }
}

float Envelope::bezier(float p0, float p1, float p2, float p3, float u) {
    // Power form of the cubic: u = 0 gives p0, and at u = 1 the coefficients add up to p3.
    const float c = 3.0f * (p1 - p0);
    const float b = 3.0f * (p2 - p1) - c;
    const float a = p3 - p0 - c - b;
    return a * u * u * u + b * u * u + c * u + p0;
}

float Envelope::bezier2DTime(float x0, float x1, float x2, float x3, float t, float lo, float hi) {
    // Bisection of the curve parameter; a target the curve cannot meet (time
    // running backwards, a time outside the segment) ends at the depth limit
    // with the middle of the bracket reached there.
    for (int depth = 0; depth < kBezierSearchDepth; ++depth) {
        const float u = lo + (hi - lo) * 0.5f;
        const float x = bezier(x0, x1, x2, x3, u);
        // The tolerance is in time, not in the curve parameter. Written as "not greater", the test
        // also ends the search at once when the difference is NaN.
        if (!(std::fabs(t - x) > 0.0001f))
            return u;
        if (t < x)
            hi = u;
        else
            lo = u;
    }
    return lo + (hi - lo) * 0.5f;
}

float Envelope::bezier2D(const EnvelopeKey& k0, const EnvelopeKey& k1, float t) {
    float x1, y1;
    if (k0.shape == KeyBezier2D) {
        x1 = k0.time + k0.param[2];
        y1 = k0.value + k0.param[3];
    } else {
        // A key of another shape has no handle in time, so one is made a third of the way along
        // the segment. A Hermite slope divided by 3 is the matching Bezier handle.
        x1 = k0.time + (k1.time - k0.time) / 3.0f;
        y1 = k0.value + k0.param[1] / 3.0f;
    }
    const float x2 = k1.time + k1.param[0];
    const float y2 = k1.value + k1.param[1];
    const float u = bezier2DTime(k0.time, x1, x2, k1.time, t, 0.0f, 1.0f);
    return bezier(k0.value, y1, y2, k1.value, u);
}

// ---- the envelope

Envelope::~Envelope() {
    EnvelopeKey* k = m_first;
    while (k) {
        EnvelopeKey* next = k->next;
        delete k;
        k = next;
    }
}

float Envelope::evaluate(float t) const {
    const EnvelopeKey* first = m_first;
    const EnvelopeKey* last = m_last;
    if (m_count == 0 || !first)
        return 0.0f;
    // A single key holds its value at all times, whatever the behaviours are. From here on there
    // are at least two keys, which the use of last->prev below depends on.
    if (!first->next)
        return first->value;

    float offset = 0.0f;
    if (t < first->time || t > last->time) {
        const bool before = t < first->time;
        const EnvelopeKey* end = before ? first : last;
        int64_t n = 0;
        switch (before ? m_pre : m_post) {
        case BehaviorReset:
            return 0.0f;
        case BehaviorConstant:
            return end->value;
        case BehaviorRepeat:
            t = range(t, first->time, last->time);
            break;
        case BehaviorOscillate:
            // Mirrored within the span measured from 0, which is the span's own
            // mirror only when the first key lies at time 0.
            t = range(t, first->time, last->time, &n);
            // Odd spans run backwards: with keys at 0 and 10, a time of 13 wraps to 3 with n = 1
            // and becomes 7.
            if (n % 2 != 0)
                t = (last->time - first->time) - t;
            break;
        case BehaviorOffsetRepeat:
            t = range(t, first->time, last->time, &n);
            // Each span passed adds the curve's total rise: keys from 0 to 10 that climb from 1 to
            // 4 give a time of 25 the value at 5 plus 2 x 3. Before the first key n is negative
            // and the rise is taken away.
            offset = static_cast<float>(n) * (last->value - first->value);
            break;
        case BehaviorLinear: {
            // Two end keys at one time have no slope between them.
            if (before) {
                // outgoing() and incoming() give the change over the whole segment, so dividing by
                // its length gives the slope per unit of time for the straight line.
                const float span = first->next->time - first->time;
                return span == 0.0f
                           ? first->value
                           : outgoing(*first, *first->next) / span * (t - first->time) + first->value;
            }
            const float span = last->time - last->prev->time;
            return span == 0.0f ? last->value
                                : incoming(*last->prev, *last) / span * (t - last->time) + last->value;
        }
        default:
            // Unknown behaviours: before the first key the first segment's curve
            // extends to the time; after the last key its value holds.
            break;
        }
    }

    const EnvelopeKey* k0 = segmentStart(t);
    const EnvelopeKey* k1 = k0->next;
    if (t == k0->time || !k1)
        return k0->value + offset; // no later key: a wrapped time past the last one
    // When several keys share a time, k1 is the first of them, so exactly at that time the first
    // one's value counts, and just after it the curve goes on from the last one.
    if (t == k1->time)
        return k1->value + offset;

    const float span = k1->time - k0->time;
    // An unknown pre behaviour can bring a time here that lies before two first keys at one time;
    // the division below would then have no length to divide by.
    if (span == 0.0f)
        return (t < k0->time ? k0->value : k1->value) + offset;
    const float u = (t - k0->time) / span;
    switch (k1->shape) {
    case KeyTCB:
    case KeyHermite:
    case KeyBezier:
    case KeyAutoHermite: {
        // The earlier key's shape matters only for the slope with which the curve leaves it.
        const float out = outgoing(*k0, *k1);
        const float in = incoming(*k0, *k1);
        float h1, h2, h3, h4;
        hermite(u, h1, h2, h3, h4);
        return h1 * k0->value + h2 * k1->value + h3 * out + h4 * in + offset;
    }
    case KeyLinear:
        return k0->value + u * (k1->value - k0->value) + offset;
    case KeyStepped:
        // The earlier value holds right up to the later key, whose own time was answered above.
        return k0->value + offset;
    case KeyBezier2D:
        return bezier2D(*k0, *k1, t) + offset;
    default:
        return offset;
    }
}

// Gives the last key before t, or the first key when none lies before it. When the index gives
// null, the walk answers instead. A NaN time goes straight to the walk, where its comparison is
// false and the first key comes out.
const EnvelopeKey* Envelope::segmentStart(float t) const {
    if (m_count > kIndexedKeys && !std::isnan(t))
        if (const EnvelopeKey* k = indexedSegmentStart(t))
            return k;
    const EnvelopeKey* k0 = m_first;
    while (k0->next && k0->next->time < t)
        k0 = k0->next;
    return k0;
}

void Envelope::buildIndex() const {
    m_indexTimes.clear();
    m_indexKeys.clear();
    m_indexTimes.reserve(static_cast<size_t>(m_count));
    m_indexKeys.reserve(static_cast<size_t>(m_count));
    for (EnvelopeKey* k = m_first; k; k = k->next) {
        m_indexTimes.push_back(k->time);
        m_indexKeys.push_back(k);
    }
    // Kept with the index so that a search can tell whether bisection is valid for these times.
    m_indexOrdered = inOrder(m_first);
    m_hint = 0;
    m_indexValid = true;
}

const EnvelopeKey* Envelope::indexedSegmentStart(float t) const {
    if (!m_indexValid)
        buildIndex();
    // A search finds what the walk finds only when the times ascend.
    if (!m_indexOrdered)
        return nullptr;
    const size_t n = m_indexKeys.size();
    // Checked against the keys themselves, so that a time changed in place
    // without keysChanged() is caught here rather than giving another segment.
    auto starts = [&](size_t i) {
        return (i == 0 || m_indexKeys[i]->time < t) && (i + 1 == n || m_indexKeys[i + 1]->time >= t);
    };
    // Tries the segment found last and the one after it first, which spares the search when times
    // move forward in small steps.
    for (size_t i = m_hint; i < n && i <= m_hint + 1; ++i)
        if (starts(i)) {
            m_hint = i;
            return m_indexKeys[i];
        }
    // The search starts at the second time, so the subtraction cannot go below 0 and a time at or
    // before the first key gives segment 0. With times 0, 1, 2, 3 and so on, 2.5 finds position 3
    // and so segment 2.
    const auto it = std::lower_bound(m_indexTimes.begin() + 1, m_indexTimes.end(), t);
    const size_t i = static_cast<size_t>(it - m_indexTimes.begin()) - 1;
    if (!starts(i)) {
        // A time was changed behind the index: this call falls back to the walk, and the next one
        // rebuilds the index.
        m_indexValid = false;
        return nullptr;
    }
    m_hint = i;
    return m_indexKeys[i];
}

// The order is checked again as well, because a change such as scaling by a negative factor turns
// the times round, and addKey() must then give up its shortcut at the end.
void Envelope::timesChanged() {
    m_ordered = inOrder(m_first);
    m_indexValid = false;
}

void Envelope::keysChanged() {
    timesChanged();
}

// Returns true when the envelope has taken the key over. On false, for null or a key already in a
// list, nothing has changed and ownership stays where it was.
bool Envelope::addKey(EnvelopeKey* key) {
    // Relinking a key of a list would leave that list pointing at it.
    if (!key || key->owner)
        return false;
    key->owner = this;
    key->prev = key->next = nullptr;
    // In front of the first key with a greater time, or at the end.
    EnvelopeKey* before = nullptr;
    // A key at or after the last time of an ordered list is appended without a walk. A NaN time
    // fails this test, and since no key compares greater than it, the walk also carries it to the
    // end.
    if (!(m_ordered && m_last && key->time >= m_last->time)) {
        before = m_first;
        while (before && !(before->time > key->time))
            before = before->next;
    }
    if (before) {
        key->next = before;
        key->prev = before->prev;
        if (before->prev)
            before->prev->next = key;
        else
            m_first = key;
        before->prev = key;
    } else {
        key->prev = m_last;
        if (m_last)
            m_last->next = key;
        else
            m_first = key;
        m_last = key;
    }
    if (std::isnan(key->time))
        m_ordered = false;
    ++m_count;
    m_indexValid = false;
    return true;
}

// The vector must hold every key already in the list: the old links are dropped, and a key left
// out would never be deleted.
void Envelope::linkInOrder(const std::vector<EnvelopeKey*>& keys) {
    m_first = m_last = nullptr;
    for (EnvelopeKey* k : keys) {
        k->owner = this;
        k->prev = m_last;
        k->next = nullptr;
        if (m_last)
            m_last->next = k;
        else
            m_first = k;
        m_last = k;
    }
    m_count = static_cast<int32_t>(keys.size());
    m_ordered = inOrder(m_first);
    m_indexValid = false;
}

void Envelope::addKeys(std::vector<std::unique_ptr<EnvelopeKey>>& keys) {
    // In a list out of order a key's place depends on the keys met on the walk, so the keys go in
    // one by one; the merge below relies on ascending times.
    if (!m_ordered) {
        for (auto& key : keys)
            addKey(key.release());
        return;
    }
    // The result of adding the keys one by one, in n log n. In an ordered list
    // the keys with a time stay ordered, each behind those of equal time, so
    // they are a stable sort of both lists. A key whose time is NaN is never
    // greater than another, so it goes to the end of the list as it is then,
    // right behind the key that was last there (its anchor), and stays right
    // behind it: later keys go in front of a greater key or behind everything.
    std::vector<EnvelopeKey*> timed;
    std::vector<std::pair<EnvelopeKey*, EnvelopeKey*>> untimed; // anchor, key
    // Tracks which timed key would be last at this point of adding one by one. Equal times count
    // as later, since addKey() puts a new key behind them.
    EnvelopeKey* lastTimed = m_last;
    for (auto& owned : keys) {
        EnvelopeKey* key = owned.release();
        if (std::isnan(key->time)) {
            untimed.emplace_back(lastTimed, key);
        } else {
            timed.push_back(key);
            if (!lastTimed || key->time >= lastTimed->time)
                lastTimed = key;
        }
    }
    keys.clear();
    std::stable_sort(timed.begin(), timed.end(),
                     [](const EnvelopeKey* a, const EnvelopeKey* b) { return a->time < b->time; });

    std::vector<EnvelopeKey*> merged;
    merged.reserve(static_cast<size_t>(m_count) + timed.size());
    EnvelopeKey* old = m_first;
    for (EnvelopeKey* key : timed) {
        // Held keys of equal time go first, just as addKey() places a new key behind them.
        while (old && !(old->time > key->time)) {
            merged.push_back(old);
            old = old->next;
        }
        merged.push_back(key);
    }
    for (; old; old = old->next)
        merged.push_back(old);

    // Adding NaN, 7 and NaN to keys at 1 and 5 gives 1, 5, NaN, 7, NaN: the first is anchored to 5
    // and the second to 7. Keys without an anchor came into an empty list before any timed key and
    // stay in front.
    if (!untimed.empty()) {
        std::unordered_map<const EnvelopeKey*, std::vector<EnvelopeKey*>> behind;
        std::vector<EnvelopeKey*> withKeys;
        withKeys.reserve(merged.size() + untimed.size());
        for (const auto& [anchor, key] : untimed) {
            if (anchor)
                behind[anchor].push_back(key);
            else
                withKeys.push_back(key);
        }
        for (EnvelopeKey* key : merged) {
            withKeys.push_back(key);
            if (const auto it = behind.find(key); it != behind.end())
                withKeys.insert(withKeys.end(), it->second.begin(), it->second.end());
        }
        merged.swap(withKeys);
    }
    linkInOrder(merged);
}

// Deletes the key, so pointers to it end here. The only key of an envelope is refused, which means
// an envelope that has had a key keeps at least one.
bool Envelope::removeKey(EnvelopeKey* key) {
    // A key of another list (or none) would corrupt both.
    if (!key || key->owner != this || m_count <= 1)
        return false;
    if (key->prev)
        key->prev->next = key->next;
    else
        m_first = key->next;
    if (key->next)
        key->next->prev = key->prev;
    else
        m_last = key->prev;
    delete key;
    --m_count;
    m_indexValid = false;
    return true;
}

// Gives the first key within the tolerance, not the nearest. A time before the first key finds
// nothing, even within the tolerance.
EnvelopeKey* Envelope::findKey(float time, float tolerance) const {
    if (!m_first || time < m_first->time)
        return nullptr;
    for (EnvelopeKey* k = m_first; k; k = k->next)
        if (time - tolerance <= k->time && k->time <= time + tolerance)
            return k;
    return nullptr;
}

EnvelopeKey* Envelope::createKey(float time) {
    if (EnvelopeKey* existing = findKey(time, 0.000001f))
        return existing;
    // The value is read before the key is linked, so the new key lies on the curve as it was. It
    // then takes the next key's shape, because that shape governed the segment being split, and
    // the tangents come last because they need the links.
    EnvelopeKey* key = makeTCBKey(evaluate(time), time, 0.0f, 0.0f, 0.0f);
    addKey(key);
    if (key->next)
        key->shape = key->next->shape;
    else if (key->prev)
        key->shape = key->prev->shape;
    computeKeyTangents(*key);
    return key;
}

// A created key first gets the curve's value and is then moved: where the curve is 3, a delta of 2
// leaves a key of 5. Without create, a missing key means no change.
void Envelope::addValue(float time, float delta, bool create, float tolerance) {
    EnvelopeKey* key = findKey(time, tolerance);
    if (!key && create)
        key = createKey(time);
    if (key)
        key->value += delta;
}

void Envelope::removeKeyAt(float time, float tolerance) {
    // findKey() may give null, which removeKey() refuses.
    removeKey(findKey(time, tolerance));
}

// Counts from 1: an index of 1 or less gives the first key, and one past the end gives null.
EnvelopeKey* Envelope::getKey(int index) const {
    EnvelopeKey* k = m_first;
    for (int i = 1; k && i < index; ++i)
        k = k->next;
    return k;
}

float Envelope::getStartTime() const {
    return m_first ? m_first->time : 0.0f;
}

float Envelope::getEndTime() const {
    return m_last ? m_last->time : 0.0f;
}

void Envelope::shiftTime(float dt) {
    for (EnvelopeKey* k = m_first; k; k = k->next)
        k->time += dt;
    timesChanged();
}

void Envelope::scaleTime(float origin, float factor) {
    if (!m_first)
        return;
    // Saved before the loop, whose first step overwrites it. A time at the origin lands on this
    // one: keys at 2 and 6 with origin 2 and factor 0.5 move to 2 and 4.
    const float t0 = m_first->time;
    for (EnvelopeKey* k = m_first; k; k = k->next)
        k->time = (k->time - origin) * factor + t0;
    timesChanged();
}

// Values are not part of the index or the order, so neither needs an update.
void Envelope::offsetValues(float delta) {
    for (EnvelopeKey* k = m_first; k; k = k->next)
        k->value += delta;
}

void Envelope::scaleValues(float factor) {
    for (EnvelopeKey* k = m_first; k; k = k->next)
        k->value *= factor;
}

void Envelope::read(std::istream& in) {
    Core::readInt32(in, m_pre);
    Core::readInt32(in, m_post);
    Core::readInt32(in, m_reserved);
    int32_t count = 0;
    Core::readInt32(in, count);
    if (count <= 0)
        return;
    // Keys read join those held, and so does their charge.
    Core::CountedRead items(in, static_cast<uint64_t>(count), kKeyBytes, m_readCharge, "envelope keys");
    std::vector<std::unique_ptr<EnvelopeKey>> keys;
    while (items.next()) {
        // The key, and its places in the evaluation index and while the keys
        // are merged in.
        items.charge(sizeof(EnvelopeKey) + sizeof(float) + 4 * sizeof(EnvelopeKey*));
        // The vector owns the keys until all are read, so an exception midway frees them and
        // leaves the linked list as it was.
        auto key = std::make_unique<EnvelopeKey>();
        key->read(in);
        if (!in)
            throw std::runtime_error("unable to read envelope keys");
        items.room(keys);
        keys.push_back(std::move(key));
    }
    addKeys(keys);
}

void Envelope::write(std::ostream& out) const {
    Core::writeInt32(out, m_pre);
    Core::writeInt32(out, m_post);
    Core::writeInt32(out, m_reserved);
    // read() takes exactly this many keys, so the count must agree with the links.
    Core::writeInt32(out, m_count);
    for (const EnvelopeKey* k = m_first; k; k = k->next)
        k->write(out);
}

Core::Ref<Envelope> Envelope::clone() const {
    Core::Ref<Envelope> copy(new Envelope);
    copy->m_reserved = m_reserved;
    copy->m_pre = m_pre;
    copy->m_post = m_post;
    std::vector<std::unique_ptr<EnvelopeKey>> keys;
    keys.reserve(static_cast<size_t>(m_count));
    for (const EnvelopeKey* k = m_first; k; k = k->next)
        keys.push_back(std::make_unique<EnvelopeKey>(*k));
    // Links the copies to the new envelope and places them by time, so a source whose times do not
    // ascend gives its copy another order.
    copy->addKeys(keys);
    return copy;
}

} // namespace Math
