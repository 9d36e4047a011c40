// The parameter XML reader of the state chunk: any bytes, as a whole chunk and
// as the text of a length-prefixed string. A rejected chunk must change
// nothing; an accepted one leaves every value finite and in range. Text the
// XML guard lets through must never nest deeper in TinyXML than the guard
// allows.
#include "persistence/IXMLParameters.h"
#include "persistence/XMLPrecheck.h"
#include "tests/persistence/PersistenceFixtures.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
int Depth(const TiXmlNode* node)
{
  int deepest = 0;
  for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
  {
    const int d = Depth(child) + (child->ToElement() ? 1 : 0);
    deepest = d > deepest ? d : deepest;
  }
  return deepest;
}

void CheckRead(const IByteChunk& chunk)
{
  PersistencePlug plug;
  plug.GetParam(6)->Set(37.0);
  const std::vector<double> before = plug.Values();
  const int end = IXMLParameters::UnSerializeXMLString2Params(plug, chunk, 0, false, kEmptyParamList);
  if (end == 0)
  {
    if (plug.Values() != before || std::strcmp(plug.GetPresetName(0), "Init") != 0 || !plug.mCalls.empty())
      __builtin_trap();
    return;
  }
  int32_t n = 0;
  chunk.GetInt32(n, 0);
  if (end != 4 + n || end > chunk.Size())
    __builtin_trap();
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const IParam& p = *plug.GetParam(i);
    if (!std::isfinite(p.Value()) || p.Value() < p.GetMin() || p.Value() > p.GetMax())
      __builtin_trap();
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (PrecheckXML(text) == EXMLPrecheck::kOk)
  {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (Depth(&doc) > kMaxXMLDepth)
      __builtin_trap();
  }

  IByteChunk raw;
  raw.PutBytes(data, static_cast<int>(size));
  CheckRead(raw);
  IByteChunk prefixed;
  prefixed.PutStr(text);
  CheckRead(prefixed);
  return 0;
}
