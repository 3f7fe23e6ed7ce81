// Recycled memory for the small script values that blocks and calls create and drop all the time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

// Keeps up to kMaxFree freed blocks of exactly Size bytes per thread, linked through their own
// memory; other sizes (derived kinds) and any surplus go to the global heap.
template <size_t Size> class CScriptRecycler
{
public:
    static constexpr int32_t kMaxFree = 1024;

    static void* take(size_t size)
    {
        if (size == Size && t_free) {
            Node* node = t_free;
            t_free = node->next;
            --t_count;
            return node;
        }
        return ::operator new(size);
    }

    static void give(void* memory, size_t size)
    {
        if (!memory)
            return;
        if (size != Size || t_count >= kMaxFree) {
            ::operator delete(memory);
            return;
        }
        auto* node = static_cast<Node*>(memory);
        node->next = t_free;
        t_free = node;
        ++t_count;
    }

private:
    struct Node
    {
        Node* next;
    };
    static_assert(Size >= sizeof(Node), "a recycled block holds the link");
    static inline thread_local Node* t_free = nullptr;
    static inline thread_local int32_t t_count = 0;
};
