#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "core/StoredCount.h"

namespace Core {

// Receives the fraction of a package read or written so far.
class ProgressCallback {
public:
    virtual ~ProgressCallback() = default;
    virtual void progress(float fraction) = 0;
};

// The resource package: magic "VQFS", version 0x10, properties 0, an entry
// count, then one typed resource per entry. Files whose name contains ".vqz"
// hold the same bytes as one gzip stream.
class VQCFormat : public Countable {
public:
    struct Entry {
        std::string name; // the resource's name when it was added
        Ref<Resource> resource;
    };

    VQCFormat() = default;
    VQCFormat(const VQCFormat&) = delete;
    VQCFormat& operator=(const VQCFormat&) = delete;

    // Takes both callbacks (either may be empty), dropping the current ones.
    void setProgressCallbacks(std::unique_ptr<ProgressCallback> onRead,
                              std::unique_ptr<ProgressCallback> onWrite);

    // Reads the package from the file and then keeps its name.
    void load(const std::string& fileName);
    // Writes the package beside the file and renames it into place, then keeps
    // the name; a failed write leaves any older file as it was.
    void save(const std::string& fileName);
    // Replaces the entries by the package read from the stream.
    void read(std::istream& in);
    // Sorts the entries (they stay sorted) and writes the package.
    void write(std::ostream& out);

    // Makes a plain resource of the whole file, named after the part of the path
    // behind its last backslash, and adds it.
    Ref<Resource> importFile(const std::string& path);
    // Appends an entry unless the reference is empty or already an entry.
    void addResource(const Ref<Resource>& resource);
    void removeResource(const Ref<Resource>& resource);
    // True when an entry holds the object, and for an empty reference.
    bool contains(const Ref<Resource>& resource) const;
    // The first entry of that name.
    Ref<Resource> find(const std::string& name) const;
    void forEachResource(const std::function<void(const Ref<Resource>&)>& visit) const;
    // By ascending priority, entries of equal priority in the order added.
    void sortResources();
    void clear();

    const std::string& getFileName() const { return m_fileName; }
    const std::vector<Entry>& getEntries() const { return m_entries; }

private:
    void appendEntry(const Ref<Resource>& resource);

    std::string m_fileName = "default.vqc";
    std::array<char, 4> m_magic{};
    uint8_t m_version = 0;
    uint8_t m_properties = 0;
    uint32_t m_entryCount = 0;
    std::vector<Entry> m_entries;
    // What the entries read hold.
    ReadCharge m_charge;
    // Changed with the entries (appending needs nothing).
    ListNameIndex m_index;
    std::unique_ptr<ProgressCallback> m_readCallback;
    std::unique_ptr<ProgressCallback> m_writeCallback;
};

// Where the application gets its resources from.
class ResourceReader : public Countable {
public:
    virtual void open(const std::string& fileName) = 0;
    virtual void close() = 0;
    // Empty when there is no resource of that name.
    virtual Ref<Resource> get(const std::string& name) = 0;
};

// Where the application puts resources.
class ResourceWriter : public Countable {
public:
    virtual void open(const std::string& fileName) = 0;
    virtual void close() = 0;
    virtual void add(const Ref<Resource>& resource) = 0;
};

class ResourceReaderVQC : public ResourceReader {
public:
    explicit ResourceReaderVQC(const Ref<VQCFormat>& format);
    void open(const std::string& fileName) override;
    void close() override {}
    Ref<Resource> get(const std::string& name) override;
    const Ref<VQCFormat>& getFormat() const { return m_format; }

private:
    Ref<VQCFormat> m_format;
};

// Opens an existing package and adds to it; closing saves the whole package to
// the name it was loaded from (or "default.vqc").
class ResourceWriterVQC : public ResourceWriter {
public:
    explicit ResourceWriterVQC(const Ref<VQCFormat>& format);
    void open(const std::string& fileName) override;
    void close() override;
    void add(const Ref<Resource>& resource) override;
    const Ref<VQCFormat>& getFormat() const { return m_format; }

private:
    Ref<VQCFormat> m_format;
};

} // namespace Core
