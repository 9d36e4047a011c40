#pragma once
// Builds state chunks byte by byte for tests, independently of the plug-in's
// writer: golden layouts are spelled out field by field.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CChunkBytes
{
public:
  std::vector<uint8_t> mBytes;

  CChunkBytes& Tag(const char* tag)
  {
    mBytes.insert(mBytes.end(), tag, tag + 4);
    return *this;
  }
  CChunkBytes& I32(int32_t v)
  {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
      mBytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  CChunkBytes& F64(double v)
  {
    uint64_t u = 0;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
      mBytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  CChunkBytes& Bytes(const std::string& s)
  {
    mBytes.insert(mBytes.end(), s.begin(), s.end());
    return *this;
  }
  CChunkBytes& Pad()
  {
    mBytes.push_back(0);
    return *this;
  }
  size_t Size() const { return mBytes.size(); }
  void PatchI32(size_t pos, int32_t v)
  {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
      mBytes[pos + i] = static_cast<uint8_t>(u >> (8 * i));
  }
};

// Assembles a whole state: container, parameter XML, capture and custom
// reference sections, with the sizes and pads of the format. A curve with no
// values is written as count 0.
struct SStateContents
{
  std::string mXML = "<x/>";
  std::vector<double> mCaptureMag, mCaptureFreq;
  std::string mRefName;
  std::vector<double> mRefMag, mRefFreq;
};

inline CChunkBytes BuildState(const SStateContents& contents)
{
  CChunkBytes c;
  c.Tag("RIFF").I32(0).I32(1).Tag("NPCM");
  c.Tag("NPCS");
  const size_t s1 = c.Size();
  c.I32(0).I32(1).I32(static_cast<int32_t>(contents.mXML.size())).Bytes(contents.mXML);
  int32_t size = static_cast<int32_t>(c.Size() - s1 - 4);
  c.PatchI32(s1, size);
  if (size & 1)
    c.Pad();

  c.Tag("NPE0");
  const size_t s2 = c.Size();
  c.I32(0).I32(3).I32(static_cast<int32_t>(contents.mCaptureMag.size()));
  for (double v : contents.mCaptureMag)
    c.F64(v);
  for (double v : contents.mCaptureFreq)
    c.F64(v);
  size = static_cast<int32_t>(c.Size() - s2 - 4);
  c.PatchI32(s2, size);
  if (size & 1)
    c.Pad();

  c.Tag("NPE1");
  const size_t s3 = c.Size();
  c.I32(0).I32(3).I32(static_cast<int32_t>(contents.mRefMag.size()));
  if (!contents.mRefMag.empty())
  {
    c.I32(static_cast<int32_t>(contents.mRefName.size())).Bytes(contents.mRefName);
    for (double v : contents.mRefMag)
      c.F64(v);
    for (double v : contents.mRefFreq)
      c.F64(v);
  }
  size = static_cast<int32_t>(c.Size() - s3 - 4);
  c.PatchI32(s3, size);
  if (size & 1)
    c.Pad();

  size = static_cast<int32_t>(c.Size() - 8);
  c.PatchI32(4, size);
  if (size & 1)
    c.Pad();
  return c;
}
