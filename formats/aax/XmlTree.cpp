/*
 * Checks text, parses it with TinyXML and mirrors the result into an SXmlTreeNode tree whose names
 * and values point at the document's strings, so the document must outlive the nodes. SXmlTree
 * holds both and frees them together. Copying and freeing use explicit stacks of pending sibling
 * lists instead of recursion. Attribute lookups match names regardless of case and return copies
 * allocated with new[], which XmlTreeFree releases.
 */
#include "formats/aax/XmlTree.h"

#include "framework/os/CodePage.h"
#include "persistence/XMLPrecheck.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string_view>
#include <utility>
#include <vector>

std::unique_ptr<SXmlTree> XmlTreeParse(const char* text, size_t length, const char* documentName)
{
  // strnlen, bounded at length + 1, returns exactly length only when no terminator comes before
  // text[length] and one is there. "ab" with length 2 passes; "a\0b" with length 2 gives 1 and is
  // rejected.
  if (!text || strnlen(text, length + 1) != length)
    return nullptr;
  // TinyXML steps over a multi-byte character by its lead byte alone, so a
  // malformed one at the end would carry it past the terminator.
  const std::string_view view(text, length);
  if (!IsValidUTF8(view) || PrecheckXML(view) != EXMLPrecheck::kOk)
    return nullptr;
  auto document = std::make_unique<TiXmlDocument>(documentName ? documentName : "");
  document->Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
  if (document->Error())
    return nullptr;
  auto tree = std::make_unique<SXmlTree>();
  // Only the first element and its following siblings are copied; nodes before that element are
  // not.
  tree->mRoot = XmlTreeCopyNode(document->FirstChildElement());
  // The document is released into the tree only after the copy, so the tree owns it from here on.
  tree->mDocument = document.release();
  return tree;
}

SXmlTreeNode* XmlTreeCopyAttributes(const TiXmlAttribute* attribute)
{
  SXmlTreeNode* first = nullptr;
  // The slot is where the next node's link goes, which keeps document order without a tail
  // pointer.
  SXmlTreeNode** slot = &first;
  for (; attribute; attribute = attribute->Next())
  {
    auto* node = new SXmlTreeNode;
    node->mName = attribute->Name();
    node->mValue = attribute->Value();
    *slot = node;
    slot = &node->mNextSibling;
  }
  return first;
}

SXmlTreeNode* XmlTreeCopyNode(const TiXmlNode* source)
{
  SXmlTreeNode* first = nullptr;
  // Pending sibling lists: where the list starts and the slot it goes into.
  std::vector<std::pair<const TiXmlNode*, SXmlTreeNode**>> pending;
  pending.emplace_back(source, &first);
  while (!pending.empty())
  {
    auto [src, slot] = pending.back();
    pending.pop_back();
    for (; src; src = src->NextSibling())
    {
      auto* node = new SXmlTreeNode;
      *slot = node;
      // A node that is neither element nor text stays kXmlTreeOther with no name or value, but its
      // children are still copied.
      if (const TiXmlElement* element = src->ToElement())
      {
        node->mType = kXmlTreeElement;
        node->mName = element->Value();
        node->mAttributes = XmlTreeCopyAttributes(element->FirstAttribute());
      }
      else if (const TiXmlText* textNode = src->ToText())
      {
        node->mType = kXmlTreeText;
        node->mValue = textNode->Value();
      }
      if (src->FirstChild())
        pending.emplace_back(src->FirstChild(), &node->mFirstChild);
      slot = &node->mNextSibling;
    }
  }
  return first;
}

void XmlTreeFreeNodes(SXmlTreeNode* root)
{
  std::vector<SXmlTreeNode*> pending;
  pending.push_back(root);
  while (!pending.empty())
  {
    SXmlTreeNode* node = pending.back();
    pending.pop_back();
    while (node)
    {
      // The child list is saved before its parent is deleted.
      if (node->mFirstChild)
        pending.push_back(node->mFirstChild);
      for (SXmlTreeNode* a = node->mAttributes; a;)
      {
        SXmlTreeNode* next = a->mNextSibling;
        delete a;
        a = next;
      }
      SXmlTreeNode* next = node->mNextSibling;
      delete node;
      node = next;
    }
  }
}

void XmlTreeFreeDocument(SXmlTree* tree)
{
  if (!tree)
    return;
  XmlTreeFreeNodes(tree->mRoot);
  delete tree->mDocument;
  // Clearing both makes a second call, such as the destructor's after an explicit free, do
  // nothing.
  tree->mRoot = nullptr;
  tree->mDocument = nullptr;
}

SXmlTreeNode* XmlTreeFirstChild(const SXmlTreeNode* node)
{
  return node ? node->mFirstChild : nullptr;
}

SXmlTreeNode* XmlTreeFindAttribute(const SXmlTreeNode* node, const char* name)
{
  if (!node || !name || !*name)
    return nullptr;
  for (SXmlTreeNode* a = node->mAttributes; a; a = a->mNextSibling)
    if (a->mName && strcasecmp(a->mName, name) == 0)
      return a;
  return nullptr;
}

char* XmlTreeGetAttribute(const SXmlTreeNode* node, const char* name)
{
  const SXmlTreeNode* a = XmlTreeFindAttribute(node, name);
  // An attribute with no value yields an empty copy, so null means only that nothing was found.
  return a ? XmlTreeStrnDup(a->mValue ? a->mValue : "", 0) : nullptr;
}

void XmlTreeFree(char* text)
{
  delete[] text;
}

char* XmlTreeStrnDup(const char* text, size_t n)
{
  if (!text)
    text = "";
  const size_t length = std::strlen(text);
  // "ab" with n = 5 gives 6 bytes, 'a', 'b' and four zeros; n = 0 gives 3 bytes.
  const size_t size = std::max(n, length) + 1;
  char* copy = new char[size]();
  std::memcpy(copy, text, length);
  return copy;
}
