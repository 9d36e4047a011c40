/*
 * Scans XML text without building a tree and reports whether TinyXML may parse it. Scanner keeps a
 * read position and a stack of open element names. Run reads nodes at top level until text ends or
 * non-markup appears, and inside elements it jumps from '<' to '<', matching each end tag against
 * the top of the stack. A stack that would grow past kMaxXMLDepth gives kTooDeep, and any
 * construct the scanner does not know gives kMalformed. PrecheckXML applies the size limit and
 * cuts the text at the first NUL before the scan.
 */
#include "persistence/XMLPrecheck.h"

#include <vector>

namespace
{
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c)
{
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class Scanner
{
public:
  explicit Scanner(std::string_view text) : mText(text) {}

  EXMLPrecheck Run();

private:
  bool AtEnd() const { return mPos >= mText.size(); }
  char Peek(size_t ahead = 0) const { return mPos + ahead < mText.size() ? mText[mPos + ahead] : '\0'; }
  bool StartsWith(std::string_view s) const { return mText.substr(mPos, s.size()) == s; }
  bool StartsWithNoCase(std::string_view s) const;
  void SkipSpace()
  {
    while (!AtEnd() && IsSpace(mText[mPos]))
      ++mPos;
  }
  // Moves past the next `terminator`; false (at the end) when there is none.
  bool SkipPast(std::string_view terminator);
  bool ReadName(std::string_view& name);
  bool ReadQuoted();
  bool ReadAttribute(std::string_view& value);
  bool ReadDeclaration();
  // Reads the attributes of a start tag up to its end; `empty` tells "/>".
  bool ReadStartTagRest(bool& empty);

  std::string_view mText;
  size_t mPos = 0;
};

bool Scanner::StartsWithNoCase(std::string_view s) const
{
  // Guards against reading past the end. The pattern `s` must be lowercase, since only the text is
  // folded.
  if (mText.size() - mPos < s.size())
    return false;
  for (size_t i = 0; i < s.size(); ++i)
  {
    char c = mText[mPos + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != s[i])
      return false;
  }
  return true;
}

bool Scanner::SkipPast(std::string_view terminator)
{
  const size_t found = mText.find(terminator, mPos);
  if (found == std::string_view::npos)
  {
    mPos = mText.size();
    return false;
  }
  mPos = found + terminator.size();
  return true;
}

bool Scanner::ReadName(std::string_view& name)
{
  const size_t start = mPos;
  if (!IsNameStart(Peek()))
    return false;
  while (!AtEnd() && IsNameChar(mText[mPos]))
    ++mPos;
  name = mText.substr(start, mPos - start);
  return true;
}

bool Scanner::ReadQuoted()
{
  const char quote = Peek();
  if (quote != '"' && quote != '\'')
    return false;
  // There are no escapes: the first matching quote closes the value, so '>' and the other quote
  // character may appear inside it.
  const size_t close = mText.find(quote, mPos + 1);
  if (close == std::string_view::npos)
    return false;
  mPos = close + 1;
  return true;
}

// name = "value" (or 'value'), spaces allowed around '='; `value` is the
// quoted text, quotes included.
bool Scanner::ReadAttribute(std::string_view& value)
{
  std::string_view name;
  if (!ReadName(name))
    return false;
  SkipSpace();
  if (Peek() != '=')
    return false;
  ++mPos;
  SkipSpace();
  const size_t valueStart = mPos;
  if (!ReadQuoted())
    return false;
  value = mText.substr(valueStart, mPos - valueStart);
  return true;
}

// "<?xml" already matched. Attributes must be quoted and hold no '>', so the
// declaration ends at its first '>', as TinyXML's reader ends it.
bool Scanner::ReadDeclaration()
{
  // Skips the already matched "<?xml". It must be followed by a space or "?>", so "<?xmlfoo" is
  // refused.
  mPos += 5;
  if (!IsSpace(Peek()) && !StartsWith("?>"))
    return false;
  for (;;)
  {
    SkipSpace();
    if (StartsWith("?>"))
    {
      mPos += 2;
      return true;
    }
    std::string_view value;
    // A '>' inside a value is refused, because TinyXML would end the declaration there.
    if (!ReadAttribute(value) || value.find('>') != std::string_view::npos)
      return false;
    // Attributes must be separated by white space.
    if (!IsSpace(Peek()) && !StartsWith("?>"))
      return false;
  }
}

bool Scanner::ReadStartTagRest(bool& empty)
{
  for (;;)
  {
    SkipSpace();
    if (StartsWith("/>"))
    {
      mPos += 2;
      empty = true;
      return true;
    }
    if (Peek() == '>')
    {
      ++mPos;
      empty = false;
      return true;
    }
    std::string_view value;
    if (!ReadAttribute(value))
      return false;
  }
}

EXMLPrecheck Scanner::Run()
{
  std::vector<std::string_view> open; // names of the elements not yet closed
  for (;;)
  {
    if (open.empty())
    {
      SkipSpace();
      if (AtEnd())
        return EXMLPrecheck::kOk;
      const char c = Peek();
      // Bytes from 0x80 up where a node could start are refused rather than treated as the end of
      // the document.
      if (static_cast<unsigned char>(c) >= 0x80)
        return EXMLPrecheck::kMalformed;
      if (c != '<')
        return EXMLPrecheck::kOk; // TinyXML stops reading here too
      if (StartsWithNoCase("<?xml"))
      {
        if (!ReadDeclaration())
          return EXMLPrecheck::kMalformed;
        continue;
      }
    }
    else
    {
      // Text content is skipped without being checked, up to the next '<'.
      const size_t next = mText.find('<', mPos); // text up to the next tag
      if (next == std::string_view::npos)
        return EXMLPrecheck::kMalformed; // element never closed
      mPos = next;
      if (StartsWith("</"))
      {
        mPos += 2;
        std::string_view name;
        // End tags must close the innermost open element, so "<a><b></a>" is refused.
        if (!ReadName(name) || name != open.back())
          return EXMLPrecheck::kMalformed;
        SkipSpace();
        if (Peek() != '>')
          return EXMLPrecheck::kMalformed;
        ++mPos;
        open.pop_back();
        continue;
      }
    }

    if (StartsWith("<!--"))
    {
      mPos += 4;
      if (!SkipPast("-->"))
        return open.empty() ? EXMLPrecheck::kOk : EXMLPrecheck::kMalformed;
      continue;
    }
    // CDATA is accepted only inside an element; at top level it reaches the name check below and
    // is refused.
    if (!open.empty() && StartsWith("<![CDATA["))
    {
      mPos += 9;
      if (!SkipPast("]]>"))
        return EXMLPrecheck::kMalformed;
      continue;
    }
    // '<' must be followed by a name start. This refuses "<!DOCTYPE", processing instructions and
    // a stray "</" at top level.
    if (!IsNameStart(Peek(1)))
      return EXMLPrecheck::kMalformed;

    ++mPos;
    std::string_view name;
    // This cannot fail, because the character after '<' was checked just above.
    ReadName(name);
    // Every start tag counts, even an empty one. With 16 elements open, a 17th start tag gives
    // kTooDeep.
    if (static_cast<int>(open.size()) + 1 > kMaxXMLDepth)
      return EXMLPrecheck::kTooDeep;
    bool empty = false;
    if (!ReadStartTagRest(empty))
      return EXMLPrecheck::kMalformed;
    // An element closed with "/>" is never pushed, because it has no end tag to match.
    if (!empty)
      open.push_back(name);
  }
}
} // namespace

EXMLPrecheck PrecheckXML(std::string_view text)
{
  // The limit applies to the whole text, before it is cut at a NUL.
  if (text.size() > kMaxXMLBytes)
    return EXMLPrecheck::kTooLarge;
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos)
    text = text.substr(0, nul);
  return Scanner(text).Run();
}
