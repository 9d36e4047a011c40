#pragma once
// A plain node tree over a parsed TinyXML document, carried by the AAX
// deliverable only. Names and values point into the document's own strings
// and are valid only while the tree record holds its document.
//
// Text is checked (PrecheckXML: size and depth limits) before TinyXML sees
// it, and the tree is built and freed without recursion, so neither deep
// nesting nor long sibling lists can exhaust the stack.
//
// Threads: one thread at a time per tree; any thread but the audio thread
// (everything here allocates).

#include <cstddef>
#include <memory>

class TiXmlDocument;
class TiXmlNode;
class TiXmlAttribute;

enum EXmlTreeNodeType : int
{
  kXmlTreeOther = 0, // comment, declaration and other kinds
  kXmlTreeElement = 1,
  kXmlTreeText = 2,
};

struct SXmlTreeNode
{
  int mType = kXmlTreeOther;
  const char* mName = nullptr;  // element tag or attribute name
  const char* mValue = nullptr; // text of a text node, value of an attribute
  SXmlTreeNode* mAttributes = nullptr;
  SXmlTreeNode* mFirstChild = nullptr;
  SXmlTreeNode* mNextSibling = nullptr; // for attribute nodes: the next attribute
};

struct SXmlTree;
// Deletes the tree's document and its nodes and clears both; nothing for null.
void XmlTreeFreeDocument(SXmlTree* tree);

struct SXmlTree
{
  SXmlTree() = default;
  SXmlTree(const SXmlTree&) = delete;
  SXmlTree& operator=(const SXmlTree&) = delete;
  ~SXmlTree() { XmlTreeFreeDocument(this); }

  TiXmlDocument* mDocument = nullptr; // owned
  SXmlTreeNode* mRoot = nullptr;      // owned; the document's first element and its siblings
};

// Parses `length` bytes of UTF-8 text ending in a terminator at text[length]
// (and no terminator before it). None when the text does not end there, is
// not well-formed UTF-8, fails the pre-check, or does not parse.
std::unique_ptr<SXmlTree> XmlTreeParse(const char* text, size_t length, const char* documentName);

// A node for `node`, its children and its following siblings; none for none.
// The caller frees it with XmlTreeFreeNodes.
SXmlTreeNode* XmlTreeCopyNode(const TiXmlNode* node);
// The attribute chain from `attribute` on, in document order; none for none.
SXmlTreeNode* XmlTreeCopyAttributes(const TiXmlAttribute* attribute);
// Frees a node, its attributes, children and following siblings.
void XmlTreeFreeNodes(SXmlTreeNode* node);

SXmlTreeNode* XmlTreeFirstChild(const SXmlTreeNode* node);
// A new copy (free it with XmlTreeFree) of the value of the first attribute
// whose name equals `name` regardless of ASCII letter case; none when node or
// name is missing, the name is empty, or nothing matches.
char* XmlTreeGetAttribute(const SXmlTreeNode* node, const char* name);
// The same search, returning the attribute node.
SXmlTreeNode* XmlTreeFindAttribute(const SXmlTreeNode* node, const char* name);
void XmlTreeFree(char* text);

// A new buffer (free it with XmlTreeFree) of max(n, strlen(text)) + 1 bytes
// holding the text, zero-filled after it.
char* XmlTreeStrnDup(const char* text, size_t n);
