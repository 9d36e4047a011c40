// The XML node tree of the AAX deliverable: any bytes as text. A text it
// refuses yields no tree; an accepted one gives a tree whose every node is
// well-formed (elements have names, attribute lookups find what the walk
// sees, case-blind), and freeing it gives back everything.
#include "formats/aax/XmlTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

void Walk(const SXmlTreeNode* root)
{
  std::vector<const SXmlTreeNode*> pending{root};
  while (!pending.empty())
  {
    const SXmlTreeNode* node = pending.back();
    pending.pop_back();
    for (; node; node = node->mNextSibling)
    {
      Check(node->mType == kXmlTreeOther || node->mType == kXmlTreeElement || node->mType == kXmlTreeText);
      if (node->mType == kXmlTreeElement)
        Check(node->mName != nullptr);
      else
        Check(node->mAttributes == nullptr);
      for (const SXmlTreeNode* a = node->mAttributes; a; a = a->mNextSibling)
      {
        Check(a->mName && a->mValue);
        if (!*a->mName)
          continue;
        const SXmlTreeNode* found = XmlTreeFindAttribute(node, a->mName);
        Check(found && strcasecmp(found->mName, a->mName) == 0);
        char* value = XmlTreeGetAttribute(node, a->mName);
        Check(value && std::strcmp(value, found->mValue) == 0);
        XmlTreeFree(value);
      }
      if (node->mFirstChild)
        pending.push_back(node->mFirstChild);
    }
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto tree = XmlTreeParse(text.c_str(), text.size(), "fuzz");
  if (std::memchr(data, 0, size))
    Check(tree == nullptr);
  if (!tree)
    return 0;
  Walk(tree->mRoot);
  XmlTreeFreeDocument(tree.get());
  Check(tree->mRoot == nullptr && tree->mDocument == nullptr);
  return 0;
}
