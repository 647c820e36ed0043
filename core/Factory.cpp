#include "core/Factory.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/Budget.h"
#include "core/HeapBlock.h"

namespace Core {

namespace {
Factory* g_factory = nullptr;
}

Factory& Factory::instance() {
    if (!g_factory)
        g_factory = new Factory();
    return *g_factory;
}

Factory* Factory::existingInstance() {
    return g_factory;
}

void Factory::destroyInstance() {
    delete g_factory;
    g_factory = nullptr;
    Log::destroyInstance();
}

namespace {

// A class's footprint is measured once; another thread allocating at the
// same moment may add to it, so a figure past this is taken as noise.
constexpr int64_t kMaxMeasuredFootprint = 64 << 10;

// The allocator caches up to 7 freed blocks of each size for a thread, and
// a sample may ask several blocks of one size.
constexpr int kDrainSamples = 64;
constexpr int kWeighedSamples = 32;

} // namespace

void Factory::registerClass(const std::type_info& type, const std::string& name,
                            const Ref<Creator>& creator) {
    // A read keeps no more of a class name than an error shows (and one more
    // character, to tell a longer one).
    if (name.size() > kMaxShownClassName + 1)
        throw std::logic_error("class name too long to be read back: " + name);
    m_classNames[std::type_index(type)] = name;
    m_creators[name] = creator;
    // Measured here, not at the first object read: the allocator's tally walks
    // every free block, and a read that refused a million small objects
    // leaves that many behind it.
    if (creator && creator->m_footprint == 0) {
        // The allocator's tally counts the blocks it keeps in its per-thread
        // caches as in use, so a sample made from them seems to take nothing:
        // the first samples empty those caches for the sizes the class asks,
        // and only the ones after them are weighed.
        std::vector<Ref<Streamable>> samples;
        samples.reserve(kDrainSamples + kWeighedSamples);
        for (int i = 0; i < kDrainSamples; ++i)
            samples.push_back(creator->create());
        const int64_t before = heapInUse();
        for (int i = 0; i < kWeighedSamples; ++i)
            samples.push_back(creator->create());
        const int64_t made = samples.back() ? (heapInUse() - before) / kWeighedSamples : 0;
        creator->m_footprint = std::max<int64_t>(
            {heapBlockBytes(creator->objectSize()), made <= kMaxMeasuredFootprint ? made : 0, 1});
    }
}

Ref<Creator> Factory::findCreator(const std::string& name) const {
    const auto it = m_creators.find(name);
    return it == m_creators.end() ? Ref<Creator>() : it->second;
}

Ref<Creator> Factory::findCreator(const std::type_info& type) const {
    const auto it = m_classNames.find(std::type_index(type));
    return it == m_classNames.end() ? Ref<Creator>() : findCreator(it->second);
}

std::string Factory::findClassName(const std::type_info& type) const {
    const auto it = m_classNames.find(std::type_index(type));
    return it == m_classNames.end() ? std::string() : it->second;
}

std::vector<std::string> Factory::classNames() const {
    std::vector<std::string> names;
    names.reserve(m_creators.size());
    for (const auto& [name, creator] : m_creators)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

Ref<Streamable> Factory::create(const std::string& name) const {
    const Ref<Creator> creator = findCreator(name);
    return creator ? creator->create() : Ref<Streamable>();
}

Ref<Streamable> Factory::create(const std::type_info& type) const {
    const Ref<Creator> creator = findCreator(type);
    return creator ? creator->create() : Ref<Streamable>();
}

int64_t Factory::footprint(const Streamable& object, size_t staticSize) const {
    const Ref<Creator> creator = findCreator(dynamicType(object));
    return std::max(creator ? creator->footprint() : 0, int64_t(staticSize));
}

Ref<Streamable> Factory::readObject(std::istream& in, std::string* className, const Made& made) {
    // A class name is short: of a long one, only what an error shows is kept.
    bool cut = false;
    std::string name = readStringStart(in, kMaxShownClassName + 1, cut);
    const Ref<Creator> creator = cut ? Ref<Creator>() : findCreator(name);
    Ref<Streamable> object = creator ? creator->create() : Ref<Streamable>();
    if (object) {
        if (m_readDepth >= kMaxObjectNesting)
            throw std::runtime_error("unable to read " + typeName(dynamicType(*object)) +
                                     ": objects nested too deeply");
        struct DepthGuard {
            int& depth;
            explicit DepthGuard(int& d) : depth(d) { ++depth; }
            ~DepthGuard() { --depth; }
        } guard(m_readDepth);
        // An object nested in another one is held by its read alone until its
        // holder charges it, and objects nest a thousand deep: a nested one
        // that no holder charges as it is made (as a list does) counts in the
        // content total while it is read. The outermost is its reader's to charge.
        ContentCharge reading;
        if (made)
            made(*object);
        else if (m_readDepth > 1 && !reading.take(creator->footprint(), "object"))
            throw std::runtime_error("unable to read " + typeName(dynamicType(*object)));
        object->read(in);
        // Fields read past the end leave the stream failed; without this check
        // a record cut short at its last field would pass as complete.
        if (in.fail())
            throw std::runtime_error("unable to read " + typeName(dynamicType(*object)) +
                                     ": unexpected end of data");
    }
    if (className)
        *className = std::move(name);
    return object;
}

std::string shownName(std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    bool cut = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte >= 0x20 && byte < 0x7f && c != '\\' && c != '"';
        const size_t width = plain ? 1 : 4;
        if (shown.size() + width > kMaxShownClassName) {
            cut = true;
            break;
        }
        if (plain) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        }
    }
    return '"' + shown + '"' + (cut ? "..." : "");
}

std::string foundClassText(const Streamable* object, const std::string& className) {
    if (object)
        return typeName(dynamicType(*object));
    return "unregistered class " + shownName(className);
}

void Factory::writeObject(std::ostream& out, const Ref<Streamable>& object) {
    if (!object)
        throw std::runtime_error("unable to write an empty object");
    const std::string name = findClassName(dynamicType(*object));
    // An unregistered class would be written with an empty name that no reader
    // can read back.
    if (name.empty())
        throw std::runtime_error("unable to write " + typeName(dynamicType(*object)) +
                                 ": class not registered");
    writeString(out, name);
    object->write(out);
}

} // namespace Core
