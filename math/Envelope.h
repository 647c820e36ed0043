#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace Math {

// Key shapes: the shape of a segment is the shape of its later key.
enum KeyShape : int32_t {
    KeyTCB = 0,
    KeyHermite = 1,
    KeyBezier = 2,
    KeyLinear = 3,
    KeyStepped = 4,
    KeyBezier2D = 5,
    KeyAutoHermite = 6, // Hermite with tangents computed when the key is created
};

// What an envelope gives before its first and after its last key.
enum EnvelopeBehavior : int32_t {
    BehaviorReset = 0,
    BehaviorConstant = 1,
    BehaviorRepeat = 2,
    BehaviorOscillate = 3,
    BehaviorOffsetRepeat = 4,
    BehaviorLinear = 5,
};

class Envelope;

// One key of an envelope. Shapes and behaviours are kept as stored integers, so
// unknown numbers survive a round trip.
struct EnvelopeKey {
    float value = 0.0f;
    float time = 0.0f;
    int32_t shape = KeyStepped;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // Hermite and Bezier: incoming and outgoing tangent. Bezier2D: time and value
    // offsets of the incoming handle, then of the outgoing handle.
    float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Neighbours in the owning envelope, and that envelope (null while the key
    // is in none); never stored or copied.
    EnvelopeKey* prev = nullptr;
    EnvelopeKey* next = nullptr;
    const Envelope* owner = nullptr;

    EnvelopeKey() = default;
    EnvelopeKey(const EnvelopeKey& other) { copyData(other); }
    // Copies the data; a key in a list stays where it is.
    EnvelopeKey& operator=(const EnvelopeKey& other) {
        copyData(other);
        return *this;
    }

    // The 40-byte key record.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    void copyData(const EnvelopeKey& other);
};

// New unlinked keys, owned by the caller until handed to Envelope::addKey.
EnvelopeKey* makeKey(int32_t shape, float value, float time, float tension, float continuity, float bias,
                     float p0, float p1, float p2, float p3);
EnvelopeKey* makeTCBKey(float value, float time, float tension, float continuity, float bias);
EnvelopeKey* makeHermiteKey(float value, float time);
EnvelopeKey* makeBezierKey(float value, float time, float p0, float p1, float p2, float p3);
EnvelopeKey* makeLinearKey(float value, float time);
EnvelopeKey* makeSteppedKey(float value, float time);
EnvelopeKey* makeBezier2DKey(float value, float time, float p0, float p1, float p2, float p3);
EnvelopeKey* makeAutoHermiteKey(float value, float time);

// Fills the tangents of Hermite, Bezier, AutoHermite and Bezier2D keys from
// their neighbours.
void computeKeyTangents(EnvelopeKey& key);

// A key-frame animation curve: a time-ordered list of keys, evaluated at any
// time to one float.
//
// Keys are separate records linked both ways and may be edited through the
// pointers the envelope hands out. Envelopes with many keys keep an index of
// key times for evaluation; code that changes key times in place must call
// keysChanged() afterwards (edits through the envelope's own operations need not).
class Envelope : public Core::Streamable {
public:
    Envelope() = default;
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;
    ~Envelope() override;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Copies of the keys, the reserved field and both behaviours.
    Core::Ref<Envelope> clone() const;

    float evaluate(float time) const;

    // Takes ownership and links the key behind every key of equal or lower
    // time; false for a null key and for a key already in an envelope.
    bool addKey(EnvelopeKey* key);
    // Adds the keys as addKey would one after the other, without a walk per key
    // (readers of long key lists would otherwise take quadratic time).
    void addKeys(std::vector<std::unique_ptr<EnvelopeKey>>& keys);
    // Unlinks and deletes the key; false for a null key, a key of another
    // envelope (or of none), or the only key.
    bool removeKey(EnvelopeKey* key);
    // The first key within the tolerance of the time, or null; null also for
    // any time before the first key.
    EnvelopeKey* findKey(float time, float tolerance) const;
    // The key at the time, or a new one there with the envelope's value, the
    // shape of its neighbour and computed tangents.
    EnvelopeKey* createKey(float time);
    void addValue(float time, float delta, bool create, float tolerance);
    void removeKeyAt(float time, float tolerance);
    // 1-based; 1 or less gives the first key; null past the end.
    EnvelopeKey* getKey(int index) const;
    EnvelopeKey* getFirstKey() const { return m_first; }
    EnvelopeKey* getLastKey() const { return m_last; }
    int32_t getKeyCount() const { return m_count; }
    // Times of the first and last key; 0 without keys.
    float getStartTime() const;
    float getEndTime() const;

    void shiftTime(float dt);
    // Every key time t becomes (t - origin) x factor + the first key's time.
    void scaleTime(float origin, float factor);
    void offsetValues(float delta);
    void scaleValues(float factor);
    // Call after changing key times through key pointers.
    void keysChanged();

    void setBehaviors(int32_t pre, int32_t post) {
        m_pre = pre;
        m_post = post;
    }
    void setPreBehavior(int32_t b) { m_pre = b; }
    void setPostBehavior(int32_t b) { m_post = b; }
    int32_t getPreBehavior() const { return m_pre; }
    int32_t getPostBehavior() const { return m_post; }
    void setReserved(int32_t v) { m_reserved = v; }
    int32_t getReserved() const { return m_reserved; }

    // The curve helpers, exposed for the motion reader and the tests.
    // t wrapped into [lo, hi); n (optional) receives the signed number of whole
    // spans by which t lies beyond lo. lo (and n = 0) for an empty span, an
    // infinite t, or a span too short to count t in.
    static float range(float t, float lo, float hi, int64_t* n = nullptr);
    static void hermite(float u, float& h1, float& h2, float& h3, float& h4);
    static float outgoing(const EnvelopeKey& k0, const EnvelopeKey& k1);
    static float incoming(const EnvelopeKey& k0, const EnvelopeKey& k1);
    static float bezier(float p0, float p1, float p2, float p3, float u);
    static float bezier2D(const EnvelopeKey& k0, const EnvelopeKey& k1, float t);
    static float bezier2DTime(float x0, float x1, float x2, float x3, float t, float lo, float hi);

private:
    void linkInOrder(const std::vector<EnvelopeKey*>& keys);
    void timesChanged();
    // The key that starts the segment holding t (the last key with a time below
    // t, or the first key), as the walk from the first key finds it.
    const EnvelopeKey* segmentStart(float t) const;
    const EnvelopeKey* indexedSegmentStart(float t) const;
    void buildIndex() const;

    int32_t m_reserved = 0;
    int32_t m_count = 0;
    EnvelopeKey* m_first = nullptr;
    EnvelopeKey* m_last = nullptr;
    int32_t m_pre = BehaviorConstant;
    int32_t m_post = BehaviorConstant;

    // Key times ascend and none is NaN, as far as this envelope's own edits
    // know: adding keys then needs no walk.
    bool m_ordered = true;
    // The evaluation index: keys and their times in list order, and the segment
    // found last (frames ask for nearby times one after another).
    mutable bool m_indexValid = false;
    mutable bool m_indexOrdered = false;
    mutable std::vector<float> m_indexTimes;
    mutable std::vector<EnvelopeKey*> m_indexKeys;
    mutable size_t m_hint = 0;
    // What the keys read hold.
    Core::ReadCharge m_readCharge;
};

CORE_CREATOR(Envelope);

} // namespace Math
