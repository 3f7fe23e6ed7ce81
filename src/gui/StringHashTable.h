// A table from names to values in prime-sized buckets, whose iteration order the GUI depends on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace km {

// Bucket counts: the first of these not below the requested size.
inline constexpr uint32_t kStringHashPrimes[] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

inline uint32_t StringHashBucketCount(uint64_t requested)
{
    for (uint32_t prime : kStringHashPrimes)
        if (prime >= requested)
            return prime;
    return kStringHashPrimes[std::size(kStringHashPrimes) - 1];
}

// h = 5 x h + c over the name's bytes taken as signed, in 32-bit unsigned arithmetic.
inline uint32_t StringHash(std::string_view name)
{
    uint32_t h = 0;
    for (char c : name)
        h = 5u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return h;
}

// Names compare exactly. A new name goes to the head of its bucket's chain; iteration visits the
// buckets in ascending order and each chain from head to tail. The table grows before its entry
// count would exceed its bucket count.
template <class T> class StringHashTable
{
    struct Node
    {
        std::string name;
        T value;
        std::unique_ptr<Node> next;
    };

public:
    explicit StringHashTable(uint32_t requestedSize = 100) : m_buckets(StringHashBucketCount(requestedSize))
    {
    }
    StringHashTable(const StringHashTable&) = delete;
    StringHashTable& operator=(const StringHashTable&) = delete;
    ~StringHashTable() { clear(); }

    // Enters the value under the name; an entry of that name gets the new value.
    void insert(std::string_view name, T value)
    {
        if (Node* found = findNode(name)) {
            found->value = std::move(value);
            return;
        }
        if (m_count + 1 > m_buckets.size())
            rehash(StringHashBucketCount(m_count + 1));
        std::unique_ptr<Node>& head = m_buckets[StringHash(name) % m_buckets.size()];
        head = std::unique_ptr<Node>(new Node{std::string(name), std::move(value), std::move(head)});
        ++m_count;
    }

    T* find(std::string_view name)
    {
        Node* n = findNode(name);
        return n ? &n->value : nullptr;
    }
    const T* find(std::string_view name) const { return const_cast<StringHashTable*>(this)->find(name); }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Unlinks the entry of that name; the others keep their order. False when there is none.
    bool remove(std::string_view name)
    {
        for (std::unique_ptr<Node>* link = &m_buckets[StringHash(name) % m_buckets.size()]; *link;
             link = &(*link)->next)
            if ((*link)->name == name) {
                *link = std::move((*link)->next);
                --m_count;
                return true;
            }
        return false;
    }

    // Removes every entry; the bucket count stays.
    void clear()
    {
        // Chains are unlinked one node at a time, so a long chain cannot exhaust the stack.
        for (std::unique_ptr<Node>& head : m_buckets)
            while (head)
                head = std::move(head->next);
        m_count = 0;
    }

    size_t size() const { return m_count; }
    size_t bucketCount() const { return m_buckets.size(); }

    // Calls fn(name, value) for every entry in iteration order.
    template <class Fn> void forEach(Fn fn) const
    {
        for (const std::unique_ptr<Node>& head : m_buckets)
            for (const Node* n = head.get(); n; n = n->next.get())
                fn(static_cast<const std::string&>(n->name), static_cast<const T&>(n->value));
    }
    template <class Fn> void forEach(Fn fn)
    {
        for (std::unique_ptr<Node>& head : m_buckets)
            for (Node* n = head.get(); n; n = n->next.get())
                fn(static_cast<const std::string&>(n->name), n->value);
    }

private:
    Node* findNode(std::string_view name) const
    {
        for (Node* n = m_buckets[StringHash(name) % m_buckets.size()].get(); n; n = n->next.get())
            if (n->name == name)
                return n;
        return nullptr;
    }

    // Entries move in iteration order, each to the head of its new chain.
    void rehash(uint32_t bucketCount)
    {
        std::vector<std::unique_ptr<Node>> old(bucketCount);
        old.swap(m_buckets);
        for (std::unique_ptr<Node>& head : old)
            while (head) {
                std::unique_ptr<Node> n = std::move(head);
                head = std::move(n->next);
                std::unique_ptr<Node>& target = m_buckets[StringHash(n->name) % m_buckets.size()];
                n->next = std::move(target);
                target = std::move(n);
            }
    }

    std::vector<std::unique_ptr<Node>> m_buckets;
    size_t m_count = 0;
};

} // namespace km
