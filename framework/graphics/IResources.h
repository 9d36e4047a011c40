#pragma once
// Read-only resources linked into a binary (fonts, artwork). A table is the
// graphics context's source for LoadFont and LoadBitmap, as a module handle is
// on other platforms. Tables are immutable; any thread.

#include <cstddef>
#include <string_view>

struct SResource
{
  const char* mName;
  const unsigned char* mData;
  size_t mSize;
};

struct SResourceTable
{
  const SResource* mItems = nullptr;
  int mCount = 0;

  // The resource of that file name, or null.
  const SResource* Find(std::string_view name) const
  {
    for (int i = 0; i < mCount; ++i)
      if (name == mItems[i].mName) return &mItems[i];
    return nullptr;
  }
};
