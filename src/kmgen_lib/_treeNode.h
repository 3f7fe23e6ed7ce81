// A node of a tree of owned children with a parent pointer and a notification passed down.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace km {

class _treeNode
{
public:
    _treeNode() = default;
    explicit _treeNode(_treeNode* parent) : m_parent(parent) {}
    // Deletes the children.
    virtual ~_treeNode();
    _treeNode(const _treeNode&) = delete;
    _treeNode& operator=(const _treeNode&) = delete;

    // Calls every child's notifyChildren in order (re-reading the count after each call), so a
    // notification runs through the whole subtree unless a class overrides it.
    virtual void notifyChildren(intptr_t argument);
    // Hooks whose meaning the derived classes define.
    virtual void onHook() {}
    virtual bool onHookA(intptr_t) { return false; }
    virtual bool onHookB(intptr_t) { return false; }

    // Takes ownership of the child and becomes its parent.
    void addChild(_treeNode* child);
    int32_t childCount() const { return m_children ? static_cast<int32_t>(m_children->size()) : 0; }
    _treeNode* getChild(int32_t index) const;
    // Takes the child out without deleting it (its parent becomes null when it was this node).
    void removeChild(int32_t index);
    // Moves the child to the other node.
    void moveChildTo(int32_t index, _treeNode* other);
    _treeNode* getParent() const { return m_parent; }
    _treeNode* getRoot();

    // Every descendant, depth first, each before its children / only those without children.
    void collectAll(std::vector<_treeNode*>& list) const;
    void collectLeaves(std::vector<_treeNode*>& list) const;
    void deleteChildren();

private:
    _treeNode* m_parent = nullptr;
    std::unique_ptr<std::vector<_treeNode*>> m_children; // created by the first addChild
};

} // namespace km
