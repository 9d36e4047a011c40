/*
 * Checks the XmlTree parser through its public calls: the node shape it builds, attribute order
 * and case-blind lookup, the inputs it refuses, its depth limit, long sibling lists on a small
 * stack, full release of a parsed document, and XmlTreeStrnDup. Replacement global operator new
 * and delete count every live heap block of the binary in gLiveAllocations, so one test can
 * compare the count before and after a parse and free. Builds with ThreadSanitizer define
 * VELMORA_NO_LIVE_COUNT, keep the standard operators and skip that test.
 */
#include "formats/aax/XmlTree.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Live allocations of the whole test binary, to see that freeing a tree
// gives back everything parsing took.
namespace
{
// Atomic because allocations also happen on the thread that OnSmallStack starts.
std::atomic<long> gLiveAllocations{0};
}

// ThreadSanitizer brings its own operator new: there the count is left out and
// the test that needs it skips.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_NO_LIVE_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(VELMORA_NO_LIVE_COUNT)
#define VELMORA_NO_LIVE_COUNT 1
#endif

#ifndef VELMORA_NO_LIVE_COUNT
// The replacements below pair malloc with free themselves; GCC cannot see that
// through the inlined operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
  // A zero-byte request asks malloc for one byte, so new never returns null and the counts of new
  // and delete stay paired.
  void* p = std::malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  // Counted only once the block exists; a failed malloc throws without changing the count.
  ++gLiveAllocations;
  return p;
}
void* operator new[](std::size_t size)
{
  // The array forms go through the scalar ones, so each block is counted exactly once.
  return operator new(size);
}
void operator delete(void* p) noexcept
{
  // Deleting null neither frees nor uncounts, which matches new never handing out null.
  if (p)
  {
    --gLiveAllocations;
    std::free(p);
  }
}
void operator delete[](void* p) noexcept
{
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  // The sized forms ignore the size and share the same path.
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  operator delete(p);
}
#endif

namespace
{
std::unique_ptr<SXmlTree> Parse(const std::string& text)
{
  // Passes the exact byte length, which XmlTreeParse requires to equal the text's length.
  return XmlTreeParse(text.c_str(), text.size(), "doc");
}

// Runs `f` on a thread with a small stack (256 KiB).
template <class F>
void OnSmallStack(F f)
{
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // A lambda with no captures converts to the plain function pointer that pthread_create needs; it
  // casts arg back to F.
  auto body = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  // Passing f by address is valid because pthread_join below waits for the thread before f leaves
  // scope.
  ASSERT_EQ(pthread_create(&thread, &attr, body, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}
} // namespace

TEST(XmlTree, ShapeOfRootAttributeEmptyChildAndText)
{
  // The text after <child/> becomes the child's next sibling, not the child's content.
  auto tree = Parse("<root Mode=\"fast\"><child/>some text</root>");
  ASSERT_NE(tree, nullptr);
  const SXmlTreeNode* root = tree->mRoot;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->mType, kXmlTreeElement);
  EXPECT_STREQ(root->mName, "root");
  ASSERT_NE(root->mAttributes, nullptr);
  EXPECT_STREQ(root->mAttributes->mName, "Mode");
  EXPECT_STREQ(root->mAttributes->mValue, "fast");
  EXPECT_EQ(root->mAttributes->mNextSibling, nullptr);
  EXPECT_EQ(root->mNextSibling, nullptr);
  const SXmlTreeNode* child = XmlTreeFirstChild(root);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->mType, kXmlTreeElement);
  EXPECT_STREQ(child->mName, "child");
  EXPECT_EQ(child->mAttributes, nullptr);
  EXPECT_EQ(child->mFirstChild, nullptr);
  const SXmlTreeNode* text = child->mNextSibling;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->mType, kXmlTreeText);
  EXPECT_STREQ(text->mValue, "some text");
  EXPECT_EQ(text->mNextSibling, nullptr);
  // A null node has no first child.
  EXPECT_EQ(XmlTreeFirstChild(nullptr), nullptr);
}

TEST(XmlTree, CommentsAreOtherNodesAndAttributesKeepDocumentOrder)
{
  // The XML declaration is not taken as the root, and the comment stays as a kXmlTreeOther node
  // ahead of <x/>.
  auto tree = Parse("<?xml version=\"1.0\"?><r b=\"2\" a=\"1\" c=\"3\"><!-- note --><x/></r>");
  ASSERT_NE(tree, nullptr);
  const SXmlTreeNode* r = tree->mRoot;
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->mName, "r");
  std::string order;
  for (const SXmlTreeNode* a = r->mAttributes; a; a = a->mNextSibling)
    order += std::string(a->mName) + "=" + a->mValue + ";";
  // Attributes are linked in the order written, b, a, c, not sorted.
  EXPECT_EQ(order, "b=2;a=1;c=3;");
  ASSERT_NE(r->mFirstChild, nullptr);
  EXPECT_EQ(r->mFirstChild->mType, kXmlTreeOther);
  ASSERT_NE(r->mFirstChild->mNextSibling, nullptr);
  EXPECT_STREQ(r->mFirstChild->mNextSibling->mName, "x");
}

TEST(XmlTree, AttributeLookupIgnoresLetterCase)
{
  auto tree = Parse("<r GainDB=\"-3.5\" other=\"x\"/>");
  ASSERT_NE(tree, nullptr);
  const struct
  {
    const char* name;
    const char* expected;
  } cases[] = {{"GainDB", "-3.5"}, {"gaindb", "-3.5"}, {"GAINDB", "-3.5"}, {"OTHER", "x"},
               {"Gain", nullptr},  {"", nullptr},       {nullptr, nullptr}};
  for (const auto& c : cases)
  {
    // GetAttribute returns a heap copy that the caller frees with XmlTreeFree; FindAttribute
    // returns the node itself.
    char* value = XmlTreeGetAttribute(tree->mRoot, c.name);
    const SXmlTreeNode* node = XmlTreeFindAttribute(tree->mRoot, c.name);
    // Names match regardless of letter case but in full: "Gain" does not match "GainDB", and empty
    // or null names find nothing.
    if (c.expected)
    {
      ASSERT_NE(value, nullptr) << c.name;
      EXPECT_STREQ(value, c.expected);
      ASSERT_NE(node, nullptr);
      EXPECT_STREQ(node->mValue, c.expected);
      EXPECT_NE(value, node->mValue); // a copy
    }
    else
    {
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(node, nullptr);
    }
    // Freed on every pass, including when value is null.
    XmlTreeFree(value);
  }
  // A null node yields null.
  EXPECT_EQ(XmlTreeGetAttribute(nullptr, "x"), nullptr);
}

TEST(XmlTree, RefusedTexts)
{
  const std::string ok = "<r/>";
  // A null document name is accepted.
  EXPECT_NE(XmlTreeParse(ok.c_str(), ok.size(), nullptr), nullptr);
  // Length mismatches either way, and a terminator inside the length.
  EXPECT_EQ(XmlTreeParse(ok.c_str(), ok.size() - 1, "d"), nullptr);
  // The given length must equal strlen of the text: one byte short, one byte long, or a NUL inside
  // the length (9 bytes given, 4 before the NUL) all fail.
  EXPECT_EQ(XmlTreeParse(ok.c_str(), ok.size() + 1, "d"), nullptr);
  const char inner[] = "<r/>\0<x/>";
  EXPECT_EQ(XmlTreeParse(inner, sizeof(inner) - 1, "d"), nullptr);
  // A null text is refused.
  EXPECT_EQ(XmlTreeParse(nullptr, 0, "d"), nullptr);
  // Parse errors and texts the pre-check refuses.
  // Malformed UTF-8 (a lead byte at the end; a stray continuation byte).
  for (const char* bad : {"<r>", "<r></s>", "<r a=1/>", "", "<!DOCTYPE r><r/>", "<?xml?><r>\xEA</r>",
                          "<r>\x80</r>", "<r a=\"\xC3\"/>"})
    EXPECT_EQ(Parse(bad), nullptr) << bad;
}

TEST(XmlTree, WellFormedUTF8TextIsKept)
{
  // Multi-byte UTF-8 in an attribute and in text passes through byte for byte.
  auto tree = Parse("<?xml version=\"1.0\"?><r name=\"Caf\xC3\xA9\">\xE2\x82\xAC 5</r>");
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->mRoot->mAttributes->mValue, "Caf\xC3\xA9");
  EXPECT_STREQ(tree->mRoot->mFirstChild->mValue, "\xE2\x82\xAC 5");
}

TEST(XmlTree, DeepNestingIsRefusedBeforeTheParserSeesIt)
{
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "<a>";
  for (int i = 0; i < 5000; ++i)
    deep += "</a>";
  // 5000 nested levels are refused.
  EXPECT_EQ(Parse(deep), nullptr);
  std::string sixteen;
  for (int i = 0; i < 16; ++i)
    sixteen += "<a>";
  for (int i = 0; i < 16; ++i)
    sixteen += "</a>";
  // 16 levels are accepted, so the limit lies between the two depths.
  EXPECT_NE(Parse(sixteen), nullptr);
}

TEST(XmlTree, LongSiblingListsAreWalkedWithoutRecursion)
{
  std::string text = "<r>";
  for (int i = 0; i < 100000; ++i)
    text += "<a/>";
  text += "</r>";
  // Stays -1 if the parse on the thread fails, so a null tree cannot pass as a count.
  int count = -1;
  OnSmallStack([&] {
    // Parsing, walking and freeing all run on the 256 KiB stack, including the tree's destructor
    // at the end of the lambda.
    auto tree = Parse(text);
    if (!tree)
      return;
    count = 0;
    // The siblings are walked by a loop over mNextSibling.
    for (const SXmlTreeNode* n = XmlTreeFirstChild(tree->mRoot); n; n = n->mNextSibling)
      ++count;
  });
  EXPECT_EQ(count, 100000);
}

TEST(XmlTree, FreeingTheDocumentFreesTheNodesToo)
{
#ifdef VELMORA_NO_LIVE_COUNT
  // GTEST_SKIP returns from the test, so nothing below it runs.
  GTEST_SKIP() << "operator new belongs to the sanitizer";
#endif
  const std::string text = "<r a=\"1\" b=\"2\"><c><d x=\"y\">t</d></c><e/>tail</r>";
  // Taken after text is built, so only the blocks the parse takes are counted.
  const long before = gLiveAllocations.load();
  {
    auto tree = Parse(text);
    ASSERT_NE(tree, nullptr);
    // Frees the document and its nodes and clears both pointers; reset then releases the holder
    // itself.
    XmlTreeFreeDocument(tree.get());
    EXPECT_EQ(tree->mDocument, nullptr);
    EXPECT_EQ(tree->mRoot, nullptr);
    tree.reset();
  }
  // Returning to the starting count means no block taken by the parse was left behind.
  EXPECT_EQ(gLiveAllocations.load(), before);
  // Called with null as well, which must return without effect.
  XmlTreeFreeDocument(nullptr);
}

TEST(XmlTree, StrnDup)
{
  const struct
  {
    const char* text;
    size_t n;
    size_t size;
  } cases[] = {{"abc", 0, 4}, {"abc", 3, 4}, {"abc", 6, 7}, {"", 2, 3}};
  for (const auto& c : cases)
  {
    // Each case checks the copy up to max(strlen, n) + 1 bytes: n = 0 still copies all of "abc",
    // and n = 6 gives "abc" followed by zeros through index 6.
    char* copy = XmlTreeStrnDup(c.text, c.n);
    EXPECT_STREQ(copy, c.text);
    // Every byte from the text's end up to size - 1 must be zero.
    for (size_t i = std::strlen(c.text); i < c.size; ++i)
      EXPECT_EQ(copy[i], '\0') << i;
    // Copies are released with XmlTreeFree.
    XmlTreeFree(copy);
  }
}
