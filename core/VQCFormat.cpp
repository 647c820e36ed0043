/*
 * Loads and saves a package of named resources, plain or gzip-compressed by file name, and keeps
 * its entries in memory in between. Both file forms pass through the same stream read and write,
 * so the format is defined once. Loading empties the list, checks the header and appends one entry
 * per stored object; saving sorts the list and goes through a temporary file. Lookups by name use
 * an index of positions, which must be reset whenever entries move or leave. The reader and writer
 * classes forward to a package that they may share.
 */
#include "core/VQCFormat.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/Factory.h"
#include "core/FileInput.h"
#include "core/GzipStream.h"
#include "core/StoredCount.h"
#include "core/Log.h"
#include "core/TemporaryFile.h"

namespace Core {

namespace {

constexpr std::array<char, 4> kMagic = {'V', 'Q', 'F', 'S'};
constexpr uint8_t kVersion = 0x10;
// The smallest stored entry: a one-letter class name and its zero byte, an
// empty property list, an empty name and a size.
constexpr uint64_t kMinEntryBytes = 2 + 4 + 1 + 4;

// The text may stand anywhere in the name, and case matters: "a.vqz.bak" counts as compressed,
// "A.VQZ" does not.
bool isGzipName(const std::string& fileName) {
    return fileName.find(".vqz") != std::string::npos;
}

const char* kindOf(const std::string& fileName) {
    return isGzipName(fileName) ? "VQZ" : "VQC";
}

} // namespace

void VQCFormat::setProgressCallbacks(std::unique_ptr<ProgressCallback> onRead,
                                     std::unique_ptr<ProgressCallback> onWrite) {
    m_readCallback = std::move(onRead);
    m_writeCallback = std::move(onWrite);
}

void VQCFormat::load(const std::string& fileName) {
    if (!isGzipName(fileName)) {
        FileInputBuffer file;
        if (!file.open(fileName))
            throw std::runtime_error("Unable to open VQC file");
        std::istream in(&file);
        read(in);
    } else {
        gzifstream in(fileName.c_str(), std::ios::in | std::ios::binary);
        if (!in.is_open())
            throw std::runtime_error("Unable to open VQZ file");
        gzfilebuf& buffer = *in.rdbuf();
        try {
            read(in);
            // Reading on to the end of the stream lets zlib check the trailer.
            char rest[16384];
            while (buffer.sgetn(rest, sizeof rest) > 0) {
            }
        } catch (const std::runtime_error&) {
            // Damaged compressed data can surface first as a parsing error, so the damage is
            // reported in its place; otherwise the parser's own message goes on.
            if (buffer.damaged())
                throw std::runtime_error("Damaged VQZ file");
            throw;
        }
        // Damage past the last entry need not throw, so it has to be asked for here.
        if (buffer.damaged())
            throw std::runtime_error("Damaged VQZ file");
    }
    m_fileName = fileName;
}

void VQCFormat::save(const std::string& fileName) {
    const std::string kind = kindOf(fileName);
    // The same folder keeps the final rename within one file system, where it replaces the target
    // in one step.
    const std::string temporary = createTemporaryBeside(fileName);
    if (temporary.empty())
        throw std::runtime_error("Unable to open " + kind + " file " + fileName);
    try {
        bool written = false;
        if (isGzipName(fileName)) {
            gzofstream out(temporary.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
            if (!out.is_open())
                throw std::runtime_error("Unable to open " + kind + " file " + fileName);
            write(out);
            // Closing flushes the last buffered bytes, and only then does the stream state tell
            // whether everything was written. The destructor would hide such a failure, and the
            // rename would put a truncated package in place.
            out.close();
            written = !out.fail();
        } else {
            std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!out.is_open())
                throw std::runtime_error("Unable to open " + kind + " file " + fileName);
            write(out);
            out.close();
            written = !out.fail();
        }
        if (!written || std::rename(temporary.c_str(), fileName.c_str()) != 0)
            throw std::runtime_error("Unable to write " + kind + " file " + fileName);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    m_fileName = fileName;
}

void VQCFormat::read(std::istream& in) {
    // The old entries go before the header is checked, so a refused header leaves an empty
    // package.
    clear();
    std::array<char, 4> magic{};
    uint8_t version = 0;
    uint8_t properties = 0;
    uint32_t count = 0;
    // A header cut short is refused by the first check whose field is missing.
    const bool haveMagic = static_cast<bool>(in.read(magic.data(), magic.size()));
    // Each flag implies the ones before it, so a field is read only when its predecessors arrived.
    const bool haveVersion = haveMagic && readUInt8(in, version);
    const bool haveProperties = haveVersion && readUInt8(in, properties);
    const bool haveCount = haveProperties && readUInt32(in, count);
    if (haveMagic)
        m_magic = magic;
    if (haveVersion)
        m_version = version;
    if (haveProperties)
        m_properties = properties;
    if (haveCount)
        m_entryCount = count;

    if (!haveMagic || magic != kMagic)
        throw std::runtime_error("Unknown file type");
    // The high half must be 1 and the low half 0: 0x10 passes, 0x11 and 0x20 are refused.
    if (!haveVersion || (version >> 4) != 1 || (version & 0x0f) != 0)
        throw std::runtime_error("Unsupported file version");
    if (!haveProperties || properties != 0)
        throw std::runtime_error("Unsupported file properties");
    if (!haveCount)
        throw std::runtime_error("unable to read package entry count");
    m_charge.restart();
    CountedRead items(in, count, kMinEntryBytes, m_charge, "package entries");

    Log& log = Log::instance();
    log.beginSection("READ VQC");
    for (uint32_t i = 0; items.next(); ++i) {
        log.write("entry " + std::to_string(i));
        // A freshly read resource cannot be an entry yet: no search of the list.
        const Ref<Resource> resource = readObject<Resource>(in);
        // The resource and its name, twice (the entry keeps its own copy); a
        // resource's data grows as its bytes arrive.
        items.charge(sizeof(Resource) + 2 * heapBytes(resource->getName()));
        items.room(m_entries);
        appendEntry(resource);
        // Reports the fraction before this entry: four entries give 0, 0.25, 0.5 and 0.75.
        if (m_readCallback)
            m_readCallback->progress(static_cast<float>(i) / static_cast<float>(count));
    }
    log.endSection("READ VQC");
}

void VQCFormat::write(std::ostream& out) {
    m_magic = kMagic;
    m_version = kVersion;
    m_properties = 0;
    m_entryCount = static_cast<uint32_t>(m_entries.size());
    out.write(m_magic.data(), m_magic.size());
    writeUInt8(out, m_version);
    writeUInt8(out, m_properties);
    writeUInt32(out, m_entryCount);

    sortResources();
    Log& log = Log::instance();
    log.beginSection("WRITE VQC");
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        writeObject(out, m_entries[i].resource);
        if (m_writeCallback)
            m_writeCallback->progress(static_cast<float>(i) / static_cast<float>(m_entryCount));
    }
    log.endSection("WRITE VQC");
}

// Without a backslash in the path, rfind yields npos and adding 1 wraps to 0, so the whole path
// becomes the name: "a\b.txt" is stored as "b.txt", "a/b.txt" unchanged.
Ref<Resource> VQCFormat::importFile(const std::string& path) {
    const std::string error = "unable to import resource from file " + path;
    FileInputBuffer file;
    if (!file.open(path))
        throw std::runtime_error(error);
    // A package holding a larger block could not be read back.
    if (file.size() > kMaxStoredBytes)
        throw std::runtime_error(error + ": too large");
    const auto size = static_cast<uint32_t>(file.size());
    Resource::Block block;
    if (size) {
        block = Resource::newBlock(size);
        if (file.sgetn(reinterpret_cast<char*>(block.get()), size) != size)
            throw std::runtime_error(error);
    }
    Ref<Resource> resource(new Resource);
    resource->setData(std::move(block), size);
    // Only backslashes separate folders in stored names.
    resource->setName(path.substr(path.rfind('\\') + 1));
    addResource(resource);
    return resource;
}

void VQCFormat::addResource(const Ref<Resource>& resource) {
    // An empty reference also counts as contained, so one test refuses empties and repeats.
    // Repeats are judged by object, not name: two resources named alike both get in, and a lookup
    // returns the first in list order.
    if (!contains(resource))
        appendEntry(resource);
}

void VQCFormat::appendEntry(const Ref<Resource>& resource) {
    // The name is copied, so renaming the resource later does not change what find looks for.
    // Callers must rule out duplicates, since none are checked here.
    m_entries.push_back({resource->getName(), resource});
    Log::instance().write("resource " + resource->getName() + " added");
}

void VQCFormat::removeResource(const Ref<Resource>& resource) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.resource == resource; });
    if (resource && it != m_entries.end()) {
        m_entries.erase(it);
        // Positions behind the erased entry shift down by one, which makes an index built earlier
        // wrong.
        m_index.reset();
    }
}

bool VQCFormat::contains(const Ref<Resource>& resource) const {
    return !resource || std::any_of(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return e.resource == resource; });
}

Ref<Resource> VQCFormat::find(const std::string& name) const {
    // Entries keep the name they were added with: nothing to mark.
    const uint32_t at = m_index.find(name, m_entries.size(), [this](size_t i, const ListNameIndex::Take& take) {
        take(m_entries[i].name);
    });
    return at == NameIndex::kAbsent ? Ref<Resource>() : m_entries[at].resource;
}

void VQCFormat::forEachResource(const std::function<void(const Ref<Resource>&)>& visit) const {
    // The visitor must not add or remove entries: that would invalidate the iteration over the
    // vector.
    for (const Entry& entry : m_entries)
        visit(entry.resource);
}

void VQCFormat::sortResources() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.resource->precedes(*b.resource); });
    m_index.reset();
}

void VQCFormat::clear() {
    while (!m_entries.empty())
        m_entries.pop_back();
    m_index.reset();
}

// An empty reference gets a package of its own; a given one is shared, so its other holders see
// the same entries.
ResourceReaderVQC::ResourceReaderVQC(const Ref<VQCFormat>& format)
    : m_format(format ? format : Ref<VQCFormat>(new VQCFormat)) {}

void ResourceReaderVQC::open(const std::string& fileName) {
    m_format->load(fileName);
}

Ref<Resource> ResourceReaderVQC::get(const std::string& name) {
    return m_format->find(name);
}

ResourceWriterVQC::ResourceWriterVQC(const Ref<VQCFormat>& format)
    : m_format(format ? format : Ref<VQCFormat>(new VQCFormat)) {}

void ResourceWriterVQC::open(const std::string& fileName) {
    m_format->load(fileName);
}

void ResourceWriterVQC::close() {
    // Adding changes only the list in memory; this call writes it out, and a failed save throws to
    // the caller.
    m_format->save(m_format->getFileName());
}

void ResourceWriterVQC::add(const Ref<Resource>& resource) {
    m_format->addResource(resource);
}

} // namespace Core
