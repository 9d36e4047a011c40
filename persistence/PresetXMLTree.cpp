/*
 * Builds and reads the PresetXMLTree document with TinyXML. Printing links newly allocated nodes
 * into a TiXmlDocument, which takes ownership of them, and prints the result through a
 * TiXmlPrinter. Reading first strips a byte-order mark and runs PrecheckXML, so TinyXML only ever
 * parses text the precheck accepted. It then checks the root, vendor, plug-in name, version,
 * Preset and Parameter in that order, and the first check that fails gives the result code.
 */
#include "persistence/PresetXMLTree.h"

#include "parameters/NumberText.h"
#include "persistence/XMLPrecheck.h"

#include <tinyxml.h>

#include <cstring>

namespace
{
void AddTextElement(TiXmlElement& parent, const char* name, const std::string& text)
{
  auto* element = new TiXmlElement(name);
  element->LinkEndChild(new TiXmlText(text.c_str()));
  parent.LinkEndChild(element);
}

// The text of an element whose first child is a text node; "" otherwise.
const char* ElementText(const TiXmlNode& element)
{
  const TiXmlNode* child = element.FirstChild();
  return child && child->ToText() ? child->Value() : "";
}
} // namespace

std::string PrintPresetXMLTree(const SPresetXMLTexts& texts, const std::vector<SPresetXMLParam>& params)
{
  TiXmlDocument doc;
  // The empty encoding and standalone strings leave only the version in the printed declaration.
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement("PresetXMLTree");
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);
  AddTextElement(*root, "PluginVendor", texts.mVendor);
  AddTextElement(*root, "PluginName", texts.mPluginName);
  AddTextElement(*root, "PluginVersion", texts.mVersion);
  auto* preset = new TiXmlElement("Preset");
  preset->SetAttribute("name", texts.mPresetName.c_str());
  root->LinkEndChild(preset);
  auto* parameter = new TiXmlElement("Parameter");
  preset->LinkEndChild(parameter);
  for (const SPresetXMLParam& p : params)
  {
    auto* param = new TiXmlElement("Param");
    param->SetAttribute("name", p.mName.c_str());
    // Six decimals, matching "%f".
    param->SetAttribute("val", FormatFixed(p.mValue, 6).c_str());
    parameter->LinkEndChild(param);
  }

  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

EPresetXMLRead ReadPresetXMLTree(std::string_view text, const char* vendor,
                                 const std::function<bool(const char*)>& isAcceptedPluginName,
                                 SPresetXMLContent& content)
{
  // `content` is reset first and filled only at the very end, so it is empty for every result
  // except kOk.
  content = SPresetXMLContent();
  static constexpr std::string_view kBOM = "\xEF\xBB\xBF";
  if (text.substr(0, kBOM.size()) == kBOM)
    text.remove_prefix(kBOM.size());
  if (PrecheckXML(text) != EXMLPrecheck::kOk)
    return EPresetXMLRead::kUnsafe;

  // TinyXML's Parse needs a NUL-terminated string, and a string_view does not guarantee one.
  const std::string terminated(text);
  TiXmlDocument doc;
  // The legacy encoding keeps bytes from 0x80 up unchanged, which the ANSI preset names need.
  doc.Parse(terminated.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (doc.Error())
    return EPresetXMLRead::kNotXML;

  const TiXmlElement* root = doc.FirstChildElement("PresetXMLTree");
  if (!root)
    return EPresetXMLRead::kNoRoot;

  const TiXmlNode* vendorNode = root->FirstChild("PluginVendor");
  if (!vendorNode || !vendorNode->ToElement() || std::strcmp(ElementText(*vendorNode), vendor) != 0)
    return EPresetXMLRead::kWrongVendor;
  const TiXmlNode* nameNode = root->FirstChild("PluginName");
  if (!nameNode || !nameNode->ToElement() || !isAcceptedPluginName(ElementText(*nameNode)))
    return EPresetXMLRead::kWrongPlugin;
  const TiXmlNode* versionNode = root->FirstChild("PluginVersion");
  if (!versionNode || !versionNode->ToElement())
    return EPresetXMLRead::kNoVersion;

  const TiXmlNode* presetNode = root->FirstChild("Preset");
  const TiXmlElement* preset = presetNode ? presetNode->ToElement() : nullptr;
  const TiXmlAttribute* first = preset ? preset->FirstAttribute() : nullptr;
  // Preset must exist, be an element, and have `name` as its first attribute; any other first
  // attribute rejects the file.
  if (!first || std::strcmp(first->Name(), "name") != 0)
    return EPresetXMLRead::kNoPreset;

  const TiXmlNode* parameter = preset->FirstChild("Parameter");
  const TiXmlNode* firstParam = parameter ? parameter->FirstChild() : nullptr;
  // Only the first child of Parameter must be an element. After it, NextSiblingElement passes over
  // comments and text between the Param elements.
  if (!firstParam || !firstParam->ToElement())
    return EPresetXMLRead::kNoParameter;

  std::vector<SPresetXMLParam> params;
  for (const TiXmlElement* e = firstParam->ToElement(); e; e = e->NextSiblingElement())
  {
    if (std::strcmp(e->Value(), "Param") != 0)
      return EPresetXMLRead::kForeignElement;
    const char* name = e->Attribute("name");
    const char* val = e->Attribute("val");
    double value = 0.0;
    // A Param without a usable name or value is skipped, and the file is still accepted.
    if (!name || !*name || !val || ReadDecimal(val, value) != ENumberRead::kFinite)
      continue;
    params.push_back({name, value});
  }

  content.mPresetName = first->Value();
  content.mParams = std::move(params);
  return EPresetXMLRead::kOk;
}
