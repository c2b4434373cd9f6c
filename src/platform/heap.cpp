// The run-time heap: blocks in host memory, counted against the conventional
// memory the PC has left, in whole 16-byte paragraphs.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/machine.h"

namespace {

uint32_t HeapUsed = 0;
// Every live block, so that the end of a program (and a power-on) gives back
// whatever it still held.
std::vector<void*> LiveBlocks;

// A block's size rounded up to whole paragraphs, in bytes.
uint32_t ParagraphBytes(uint32_t bytes) {
    return (bytes + 15) & ~15u;
}

}  // namespace

void HeapReset() {
    for (void* p : LiveBlocks) std::free(p);
    LiveBlocks.clear();
    HeapUsed = 0;
}

void* HeapAlloc(uint32_t bytes) {
    if (bytes > 65535) RunError(203);
    const uint32_t size = ParagraphBytes(bytes);
    if (size > Settings().heap_bytes || HeapUsed > Settings().heap_bytes - size) RunError(203);
    void* block = std::malloc(bytes > 0 ? bytes : 1);
    if (block == nullptr) RunError(203);
    LiveBlocks.push_back(block);
    HeapUsed += size;
    return block;
}

void HeapFree(void* block, uint32_t bytes) {
    const auto it = std::find(LiveBlocks.begin(), LiveBlocks.end(), block);
    if (it == LiveBlocks.end()) return;  // not a block of this heap
    LiveBlocks.erase(it);
    std::free(block);
    const uint32_t size = ParagraphBytes(bytes);
    HeapUsed = size < HeapUsed ? HeapUsed - size : 0;
}
