/*
 * Checks that XML text becomes a tree of nodes with names, attributes, text and children, and that
 * failures come back as values and not as exceptions or crashes. parseXml works on a string and
 * loadXmlFile on a path, and both return a result whose ok flag decides whether root or error is
 * meaningful.
 */
#include "platform/fs/Xml.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

TEST(Xml, ReadsATiledTilesetIntoATree) {
    const char* tsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="ground" tilewidth="64" tileheight="32" tilecount="24" columns="6">
 <image source="Tiles/ground.png" width="384" height="128"/>
 <tile id="3"><properties><property name="terrain" value="mud"/></properties></tile>
 <note>a &amp; b<![CDATA[ <raw> ]]></note>
</tileset>)";
    auto r = parseXml(tsx);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.root.name, "tileset");
    EXPECT_EQ(r.root.attr("name"), "ground");
    EXPECT_EQ(r.root.attrInt("tilecount"), 24);
    // The tileset has no margin attribute, so the caller's fallback of 7 comes back.
    EXPECT_EQ(r.root.attrInt("margin", 7), 7);
    EXPECT_EQ(r.root.attrInt("name", -1), -1); // not a number
    ASSERT_NE(r.root.firstChild(), nullptr);
    EXPECT_EQ(r.root.firstChild()->name, "image");
    EXPECT_EQ(r.root.firstChild()->attr("source"), "Tiles/ground.png");
    const XmlNode* prop = r.root.child("tile")->child("properties")->child("property");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->attr("value"), "mud");
    // The decoded entity text "a & b" and the raw CDATA " <raw> " are joined in document order,
    // with the spaces inside the CDATA kept.
    EXPECT_EQ(r.root.child("note")->text, "a & b <raw> ");
    EXPECT_EQ(r.root.child("missing"), nullptr);
}

TEST(Xml, BrokenInputIsAnErrorValue) {
    std::string deep; // nested far past any tileset: must not exhaust the stack
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    // The list holds C strings, hence deep.c_str(); each one is turned into a std::string as the
    // loop reaches it.
    for (const std::string bad :
         {"", "<tileset name=\"x\">", "<a><b></a>", "not xml at all", "<a x=1/>", deep.c_str()}) {
        auto r = parseXml(bad);
        // deep is 1.4 million characters long, so failure messages show just the first 40.
        EXPECT_FALSE(r.ok) << bad.substr(0, 40);
        EXPECT_FALSE(r.error.empty()) << bad.substr(0, 40);
    }
    auto missing = loadXmlFile("/nonexistent/brummo/ground.tsx");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("ground.tsx"), std::string::npos);

    auto path =
        std::filesystem::temp_directory_path() / ("brummo_xml_" + std::to_string(::getpid()) + ".tsx");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadXmlFile opens it.
    std::ofstream(path) << "<tileset tilewidth=\"16\"><image source=\"a.png\"/></tileset>";
    auto file = loadXmlFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(file.root.attrInt("tilewidth"), 16);
}
