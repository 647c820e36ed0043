#pragma once

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "core/Factory.h"
#include "core/Property.h"
#include "core/StoredCount.h"

namespace Core {

// One named entry of the resource package: a property list, a name and an
// owned block of raw bytes. The priority is not stored; each kind sets it in
// its constructor, and the package writer stores entries by ascending priority.
class Resource : public PropertyList {
public:
    // The block comes from malloc: a block whose size the stream cannot tell
    // grows in place (realloc) as its bytes arrive, rather than leaving freed
    // copies the allocator keeps resident.
    struct FreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    using Block = std::unique_ptr<uint8_t[], FreeBlock>;
    // A block of size bytes, uninitialised; throws std::bad_alloc when there is none.
    static Block newBlock(uint32_t size);

    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    // Takes ownership of the block (freeing the current one); no block means size 0.
    void setData(Block data, uint32_t size);
    // Installs a copy of the bytes.
    void setData(std::string_view bytes);
    const uint8_t* getData() const { return m_data.get(); }
    uint8_t* getData() { return m_data.get(); }
    uint32_t getSize() const { return m_size; }
    // The block as text-like bytes (empty when there is none).
    std::string_view getBytes() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }

    // Stores the value, or 0 for a value of 0 or less.
    void setPriority(int32_t priority) { m_priority = priority > 0 ? priority : 0; }
    int32_t getPriority() const { return m_priority; }
    // Strictly lower priority: resources of equal priority are equivalent.
    bool precedes(const Resource& other) const { return m_priority < other.m_priority; }

    // Property list, name, size, then the bytes.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_priority = 0;
    std::string m_name;
    Block m_data;
    uint32_t m_size = 0;
    // A block read from stored data counts in the content total while held:
    // a gzip package can name far more bytes than it stores.
    ReadCharge m_dataCharge;
    // What the name read holds.
    ReadCharge m_nameCharge;
};

CORE_CREATOR(Resource);

} // namespace Core
