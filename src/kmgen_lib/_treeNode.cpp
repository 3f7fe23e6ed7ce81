// Tree nodes: owned children, parent links, subtree walks.
#include "kmgen_lib/_treeNode.h"

namespace km {

// Keeps a tree in which each node owns its children through raw pointers, listed in a vector.
// addChild links both directions, while removeChild unlinks a child and leaves its deletion to the
// caller. Children still listed when a node is destroyed are deleted with it, and so on down the
// subtree.
_treeNode::~_treeNode()
{
    deleteChildren();
}

void _treeNode::notifyChildren(intptr_t argument)
{
    for (int32_t i = 0; i < childCount(); ++i)
        (*m_children)[static_cast<size_t>(i)]->notifyChildren(argument);
}

void _treeNode::addChild(_treeNode* child)
{
    if (!child)
        return;
    if (!m_children)
        m_children = std::make_unique<std::vector<_treeNode*>>();
    m_children->push_back(child);
    child->m_parent = this;
}

_treeNode* _treeNode::getChild(int32_t index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return (*m_children)[static_cast<size_t>(index)];
}

void _treeNode::removeChild(int32_t index)
{
    _treeNode* child = getChild(index);
    if (!child)
        return;
    m_children->erase(m_children->begin() + index);
    if (child->m_parent == this)
        child->m_parent = nullptr;
}

void _treeNode::moveChildTo(int32_t index, _treeNode* other)
{
    _treeNode* child = getChild(index);
    // Moving to the same node must stop here: addChild would list the child twice, and removeChild
    // would then clear the parent of a child still listed.
    if (!child || !other || other == this)
        return;
    other->addChild(child);
    // addChild made the other node the parent, so removeChild leaves the parent as it is.
    removeChild(index);
}

_treeNode* _treeNode::getRoot()
{
    _treeNode* node = this;
    while (node->m_parent)
        node = node->m_parent;
    return node;
}

void _treeNode::collectAll(std::vector<_treeNode*>& list) const
{
    for (int32_t i = 0; i < childCount(); ++i) {
        _treeNode* child = getChild(i);
        list.push_back(child);
        child->collectAll(list);
    }
}

void _treeNode::collectLeaves(std::vector<_treeNode*>& list) const
{
    for (int32_t i = 0; i < childCount(); ++i) {
        _treeNode* child = getChild(i);
        if (child->childCount() == 0)
            list.push_back(child);
        else
            child->collectLeaves(list);
    }
}

void _treeNode::deleteChildren()
{
    if (!m_children)
        return;
    // The list is detached first, so childCount() is already 0 while the children's destructors
    // run.
    std::unique_ptr<std::vector<_treeNode*>> children = std::move(m_children);
    for (_treeNode* child : *children)
        delete child;
}

} // namespace km
