#include "core/Resource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/StoredCount.h"

namespace Core {

namespace {

// Where the stream cannot tell how much is left (a gzip stream), a block larger
// than this grows as its bytes arrive, so a damaged size allocates no more than
// the data that is really there.
constexpr uint32_t kFirstBlock = 1u << 20;

bool readBytes(std::istream& in, uint8_t* to, uint32_t count) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count)));
}

// The block grows as its bytes arrive, charged before each step. realloc grows
// a large block in place (by remapping it) or moves it once, so the charge
// holds the old and the new size while it may move, and the new size after.
Resource::Block readBlock(std::istream& in, uint32_t size, bool sizeChecked, ReadCharge& charge) {
    const char* error = "unable to read resource data";
    const char* what = "resource data";
    uint32_t capacity = sizeChecked ? size : std::min(size, kFirstBlock);
    charge.add(capacity, what);
    Resource::Block block = Resource::newBlock(capacity);
    uint32_t filled = 0;
    for (;;) {
        if (!readBytes(in, block.get() + filled, capacity - filled))
            throw std::runtime_error(error);
        filled = capacity;
        if (filled == size)
            return block;
        capacity = static_cast<uint32_t>(std::min<uint64_t>(size, uint64_t(capacity) * 2));
        charge.add(capacity, what);
        void* grown = std::realloc(block.get(), capacity);
        if (!grown)
            throw std::bad_alloc();
        // realloc has freed or kept the old block: only the grown one is ours.
        (void)block.release();
        block.reset(static_cast<uint8_t*>(grown));
        charge.add(-int64_t(filled), what);
    }
}

} // namespace

Resource::Block Resource::newBlock(uint32_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return Block(static_cast<uint8_t*>(block));
}

void Resource::setData(Block data, uint32_t size) {
    m_dataCharge.restart();
    m_size = data ? size : 0;
    m_data = std::move(data);
}

void Resource::setData(std::string_view bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    Block block;
    if (size) {
        block = newBlock(size);
        std::memcpy(block.get(), bytes.data(), size);
    }
    setData(std::move(block), size);
}

void Resource::read(std::istream& in) {
    PropertyList::read(in);
    m_nameCharge.restart();
    m_name = readString(in, m_nameCharge, "resource name");
    const uint32_t size = readCount(in);
    // A record of size 0 has no block: reading replaces what was held before.
    if (size == 0) {
        setData(nullptr, 0);
        return;
    }
    // The block is raw stored bytes: checked like any count, then grown as
    // its bytes arrive where the stream cannot tell its size.
    ReadCharge unheld;
    const CountedRead block(in, size, 1, unheld, "resource data");
    // The new block is charged as it grows, beside the block this resource
    // holds until the new one is whole: a failed read leaves the old in place.
    ReadCharge fresh;
    Block data = readBlock(in, size, bytesLeft(in) >= 0, fresh);
    setData(std::move(data), size);
    // Its charge moves to the resource with it.
    fresh.restart();
    m_dataCharge.add(size, "resource data");
}

void Resource::write(std::ostream& out) const {
    PropertyList::write(out);
    writeString(out, m_name);
    writeUInt32(out, m_size);
    if (m_size)
        out.write(reinterpret_cast<const char*>(m_data.get()), static_cast<std::streamsize>(m_size));
}

} // namespace Core
