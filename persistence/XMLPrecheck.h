#pragma once
// A check that runs over XML text before TinyXML parses it. TinyXML's parser
// recurses once per nested element without a limit, and a few malformed
// declarations trip assertions inside it, so text from a preset file or a
// host's project must never reach it unchecked.
//
// The check accepts plain XML of the kind the preset and state writers print:
// an optional declaration with quoted attributes, comments, CDATA sections,
// elements with quoted attributes, and text; it stops where TinyXML itself
// stops reading (the first NUL byte, or text after the last top-level node).
// On text it accepts, TinyXML sees the same element structure, so the depth
// measured here is the depth TinyXML will recurse to. Anything else (document
// type declarations, processing instructions, unquoted attributes, mismatched
// end tags, names outside ASCII) is refused.
//
// Pure; any thread but the audio thread.

#include <cstddef>
#include <string_view>

constexpr size_t kMaxXMLBytes = size_t{1} << 20; // 1 MiB
constexpr int kMaxXMLDepth = 16;                  // element nesting, the root being 1

enum class EXMLPrecheck : int
{
  kOk = 0,
  kTooLarge,
  kTooDeep,
  kMalformed,
};

EXMLPrecheck PrecheckXML(std::string_view text);
