/*
 * Evaluates a node's named parameters over time and stores them in streams. For the animated
 * kinds, an evaluation first lets the envelope overwrite the base value, then combines a
 * function's result into a separate working value, and writes the outcome into the caller's record
 * if its kind fits. Each read must take fields in exactly the order its write puts them: common
 * part, value, then optional objects. Value and envelope setters end by notifying the owner, which
 * may destroy the variable, so nothing may follow that call.
 */
#include "core/Variable.h"

#include <algorithm>
#include <cmath>

#include "core/Convert.h"
#include "core/Node.h"

namespace Core {

namespace {

// The smallest stored entry: an empty name and a value.
constexpr uint64_t kMinEntryBytes = 1 + 4;

// Rounds down rather than toward zero: 2.7 gives 2 and -0.5 gives -1.
int32_t floorToInt(float v) {
    return saturateToInt(std::floor(v));
}

} // namespace

// ---- the common part

void Variable::read(std::istream& in) {
    m_readCharge.restart();
    m_name = readText(in);
    m_description = readText(in);
    readUInt8(in, m_flagA);
    readUInt8(in, m_reinitializeOwner);
    readUInt8(in, m_flagC);
}

void Variable::write(std::ostream& out) const {
    writeString(out, m_name);
    writeString(out, m_description);
    writeUInt8(out, m_flagA);
    writeUInt8(out, m_reinitializeOwner);
    writeUInt8(out, m_flagC);
}

void Variable::chargeObject(const Streamable& made, size_t staticSize) {
    m_readCharge.add(Factory::instance().footprint(made, staticSize), "variable");
}

void Variable::notifyOwner() {
    if (!m_owner || !m_reinitializeOwner)
        return;
    // The owner's hooks may replace this variable in its map and so free it:
    // nothing of this object is touched after the first call.
    Node* owner = m_owner;
    owner->deinitialize();
    owner->initialize();
}

// ---- envelope and function

void AnimatedVariable::setEnvelope(const Ref<Math::Envelope>& envelope) {
    m_envelope = envelope;
    notifyOwner();
}

void AnimatedVariable::shiftTime(float dt) {
    if (m_envelope)
        m_envelope->shiftTime(dt);
}

void AnimatedVariable::scaleTime(float origin, float factor) {
    if (m_envelope)
        m_envelope->scaleTime(origin, factor);
}

void AnimatedVariable::readAnimation(std::istream& in) {
    uint16_t presence = 0;
    readUInt16(in, presence);
    // A clear bit leaves the member untouched, so reading into a used variable keeps an envelope
    // or function the stream does not announce.
    readIfPresent(in, presence, 0, m_envelope);
    readIfPresent(in, presence, 1, m_function);
}

void AnimatedVariable::writeAnimation(std::ostream& out) const {
    // Both present give 1 | 2 = 3; the objects must follow in bit order because reading takes them
    // that way.
    writeUInt16(out, presenceBit(bool(m_envelope), 0) | presenceBit(bool(m_function), 1));
    writeIfPresent(out, m_envelope);
    writeIfPresent(out, m_function);
}

float AnimatedVariable::applyFunction(float time, float working) const {
    if (!m_function)
        return working;
    const float f = m_function->evaluate(time);
    return Function::combine(m_function->getMode(), working, f);
}

// ---- float

void FloatVariable::read(std::istream& in) {
    Variable::read(in);
    readFloat(in, m_value);
    readAnimation(in);
}

void FloatVariable::write(std::ostream& out) const {
    Variable::write(out);
    writeFloat(out, m_value);
    writeAnimation(out);
}

void FloatVariable::evaluate(float time, Value* value) {
    // The envelope's value stays as the base value after the envelope is removed. The function's
    // result goes only into the working value, so it does not build up from one evaluation to the
    // next.
    if (m_envelope)
        m_value = m_envelope->evaluate(time);
    const float working = applyFunction(time, m_value);
    if (FloatValue* record = valueAs<FloatValue>(value))
        record->set(working);
}

void FloatVariable::setValue(float value) {
    m_value = value;
    notifyOwner();
}

// ---- integer

void IntegerVariable::read(std::istream& in) {
    Variable::read(in);
    readInt32(in, m_value);
    readAnimation(in);
}

void IntegerVariable::write(std::ostream& out) const {
    Variable::write(out);
    writeInt32(out, m_value);
    writeAnimation(out);
}

void IntegerVariable::evaluate(float time, Value* value) {
    if (m_envelope)
        m_value = floorToInt(m_envelope->evaluate(time));
    // Through a single-precision working value, as stored content expects.
    const float working = applyFunction(time, static_cast<float>(m_value));
    // The cast to float can round even without a function: 16777217 comes out as 16777216.
    if (IntegerValue* record = valueAs<IntegerValue>(value))
        record->set(floorToInt(working));
}

void IntegerVariable::setValue(int32_t value) {
    m_value = value;
    notifyOwner();
}

// ---- enumeration

void EnumVariable::read(std::istream& in) {
    Variable::read(in);
    readInt32(in, m_index);
    int32_t count = 0;
    readInt32(in, count);
    // A negative count would become huge in the unsigned conversion; it is taken as no entries.
    if (count > 0) {
        CountedRead items(in, static_cast<uint64_t>(count), kMinEntryBytes, m_charge, "enumeration entries");
        while (items.next()) {
            Entry entry;
            // Charged to m_charge, since the other charge restarts with each read while these
            // entries pile up over reads.
            entry.name = readString(in, m_charge, "enumeration entries");
            readInt32(in, entry.value);
            // A count past the data stops where the data does.
            if (!in)
                break;
            items.room(m_entries);
            m_entries.push_back(std::move(entry));
        }
    }
    readAnimation(in);
}

void EnumVariable::write(std::ostream& out) const {
    Variable::write(out);
    writeInt32(out, m_index);
    writeInt32(out, static_cast<int32_t>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        writeString(out, entry.name);
        writeInt32(out, entry.value);
    }
    writeAnimation(out);
}

void EnumVariable::evaluate(float time, Value* value) {
    if (m_envelope)
        m_index = floorToInt(m_envelope->evaluate(time)); // kept unclamped
    const float working = applyFunction(time, static_cast<float>(m_index));
    // Tested only after the function has run, so functions with state advance for an empty list
    // too; past this point the last position is at least 0.
    if (m_entries.empty())
        return;
    const int32_t last = static_cast<int32_t>(m_entries.size()) - 1;
    // With three entries, 3.7 floors to 3 and clamps to 2, while -0.2 floors to -1 and clamps to
    // 0.
    const Entry& entry = m_entries[static_cast<size_t>(std::clamp(floorToInt(working), 0, last))];
    if (IntegerValue* record = valueAs<IntegerValue>(value))
        record->set(entry.value);
    else if (EnumValue* record = valueAs<EnumValue>(value))
        record->set(entry.name, entry.value);
}

void EnumVariable::select(size_t position) {
    // An envelope, if set, overwrites this choice at the next evaluation.
    m_index = static_cast<int32_t>(position);
    notifyOwner();
}

void EnumVariable::setValue(const std::string& name) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
    if (it != m_entries.end())
        select(static_cast<size_t>(it - m_entries.begin()));
}

void EnumVariable::setValue(int32_t value) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.value == value; });
    if (it != m_entries.end())
        select(static_cast<size_t>(it - m_entries.begin()));
}

const EnumVariable::Entry* EnumVariable::getEntry() const {
    // The sign is tested first because a negative index would turn into a huge unsigned one.
    // Unlike evaluate, this does not clamp, so an index that an envelope pushed out of range finds
    // no entry.
    if (m_index < 0 || static_cast<size_t>(m_index) >= m_entries.size())
        return nullptr;
    return &m_entries[static_cast<size_t>(m_index)];
}

int32_t EnumVariable::getValue() const {
    const Entry* entry = getEntry();
    return entry ? entry->value : 0;
}

// ---- text

void StringVariable::read(std::istream& in) {
    Variable::read(in);
    m_value = readText(in);
}

void StringVariable::write(std::ostream& out) const {
    Variable::write(out);
    writeString(out, m_value);
}

void StringVariable::evaluate(float, Value* value) {
    if (StringValue* record = valueAs<StringValue>(value))
        record->set(m_value);
}

void StringVariable::setValue(const std::string& value) {
    // Stored before the notification, so the owner's initialize already finds the new text.
    m_value = value;
    notifyOwner();
}

} // namespace Core
