#pragma once
// The parameter XML the product writes with every parameter at its default:
// the golden document of the preset and state tests.

#include <string>

// The document the product prints with every parameter at its default and the
// preset named `presetName`.
inline std::string DefaultDocument(const std::string& presetName = "Init")
{
  return "<?xml version=\"1.0\" ?>\n"
         "<PresetXMLTree version=\"1\">\n"
         "    <PluginVendor>Norvexa</PluginVendor>\n"
         "    <PluginName>Velmora3</PluginName>\n"
         "    <PluginVersion>v3.0.19</PluginVersion>\n"
         "    <Preset name=\"" + presetName + "\">\n"
         "        <Parameter>\n"
         "            <Param name=\"GUI scale\" val=\"1.000000\" />\n"
         "            <Param name=\"Toggle tooltips\" val=\"1.000000\" />\n"
         "            <Param name=\"Activity state\" val=\"1.000000\" />\n"
         "            <Param name=\"Reference mode\" val=\"0.000000\" />\n"
         "            <Param name=\"AD mode\" val=\"0.000000\" />\n"
         "            <Param name=\"Gain\" val=\"0.000000\" />\n"
         "            <Param name=\"Mix\" val=\"100.000000\" />\n"
         "            <Param name=\"Reset peak max\" val=\"0.000000\" />\n"
         "            <Param name=\"Match peak max\" val=\"0.000000\" />\n"
         "            <Param name=\"Online Update Check\" val=\"1.000000\" />\n"
         "        </Parameter>\n"
         "    </Preset>\n"
         "</PresetXMLTree>\n";
}
