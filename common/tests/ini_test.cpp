/*
 * Tests the INI reader and the component registry built on it. IniFile parses text without regard
 * to case, drops every line it cannot place and writes back only what it kept. The registry tests
 * use ScopedEnv to point XDG_CONFIG_HOME and XDG_CONFIG_DIRS at a temporary folder. They then
 * check which library a class resolves to and what registering or unregistering writes.
 */
#include "glw/ini.h"
#include "glw/registry.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
    // Section and key match without regard to case, blanks around the equals sign are trimmed, and
    // the CR of a CRLF line end is dropped.
    const auto ini = glw::IniFile::parse("[GLW.Video]\r\nLibrary = /x/libglw.so\r\n");
    EXPECT_EQ(ini.value("glw.video", "library"), "/x/libglw.so");
    EXPECT_FALSE(ini.value("GLW.Video", "Other"));
    EXPECT_FALSE(ini.value("GLW.Application", "Library"));
}

TEST(IniFile, GarbledLinesAreDropped) {
    // The parser drops the garbage line, a key with no name, a key before any section, a bare
    // bracket and a line without an equals sign. After the unclosed [B, the key z=1 has no section
    // to belong to and is dropped too, so text() holds only section A.
    const auto ini = glw::IniFile::parse(std::string("\x01\x02garbage\n=novalue\nkey=outside\n[\n"
                                                     "[A]\nbroken line\nk=v\n[B\nz=1\n"));
    EXPECT_EQ(ini.value("A", "k"), "v");
    EXPECT_EQ(ini.text(), "[A]\nk=v\n");
}

TEST(IniFile, SaveRewritesCleanly) {
    glw::test::TempDir dir;
    const std::string path = dir.file("sub/x.ini");
    // Saving drops the junk line, rewrites a inside S and appends the new section T after a blank
    // line.
    auto ini = glw::IniFile::parse("junk\n[S]\na=1\n");
    ini.setValue("S", "a", "2");
    ini.setValue("T", "b", "3");
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(glw::test::readFile(path), "[S]\na=2\n\n[T]\nb=3\n");
}

struct RegistryCase {
    const char* name;
    const char* content; // nullptr: no file at all
};

const RegistryCase kBadRegistries[] = {
    {"missing", nullptr},
    {"empty", ""},
    {"binary", "\x7f"
               "ELF\x02\x01\x01\xff\xfe"},
    {"relativePath", "[GLW.Application]\nLibrary=libglw.so\n"},
    {"emptyValue", "[GLW.Application]\nLibrary=\n"},
};

class BadRegistry : public testing::TestWithParam<RegistryCase> {};

TEST_P(BadRegistry, MeansNoClassAndRegistrationRewritesIt) {
    glw::test::TempDir dir;
    // Both the user and the system registry paths point at the temporary folder, so no real
    // registry is read or changed.
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}, {"XDG_CONFIG_DIRS", dir.path()}});
    const std::string file = glw::componentRegistryFile();
    if (GetParam().content) {
        std::filesystem::create_directories(dir.file("Glyphwright"));
        glw::test::writeFile(file, GetParam().content);
    }
    // A missing, empty or binary file, a relative library path or an empty value resolves no
    // class. Registering then replaces the whole content with one clean section.
    EXPECT_FALSE(glw::registeredLibrary(glw::kClassApplication));
    ASSERT_TRUE(glw::registerClasses({glw::kClassApplication}, "/opt/x/libglw.so"));
    EXPECT_EQ(glw::registeredLibrary(glw::kClassApplication), "/opt/x/libglw.so");
    EXPECT_EQ(glw::test::readFile(file), "[GLW.Application]\nLibrary=/opt/x/libglw.so\n");
}

GLW_TEST_TABLE(BadRegistry, kBadRegistries);

TEST(Registry, UnregisterKeepsOtherClasses) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}, {"XDG_CONFIG_DIRS", dir.path()}});
    ASSERT_TRUE(glw::registerClasses({"GLW.Application", "GLW.Video", "Other.Thing"}, "/l.so"));
    ASSERT_TRUE(glw::unregisterClasses({"GLW.Application", "GLW.Video"}));
    EXPECT_FALSE(glw::registeredLibrary("GLW.Video"));
    EXPECT_EQ(glw::registeredLibrary("Other.Thing"), "/l.so");
    // Unregistering a class that is already absent still succeeds.
    EXPECT_TRUE(glw::unregisterClasses({"GLW.Application"}));
}

// A system package (or a root installation) registers its engine
// system-wide; the user's own registration comes first. Root registers in
// the first system registry, any other user in their own.
TEST(Registry, SystemWideRegistriesAfterTheUsers) {
    glw::test::TempDir dir;
    // The relative entry in XDG_CONFIG_DIRS is skipped and the trailing slash on b is tolerated,
    // which leaves a then b in that order.
    glw::test::ScopedEnv env(
        {{"XDG_CONFIG_HOME", dir.file("user")},
         {"XDG_CONFIG_DIRS", "relative:" + dir.file("a") + ":" + dir.file("b/")}});
    EXPECT_EQ(glw::systemComponentRegistryFiles(),
              (std::vector<std::string>{dir.file("a/Glyphwright/components.ini"),
                                        dir.file("b/Glyphwright/components.ini")}));
    std::filesystem::create_directories(dir.file("b/Glyphwright"));
    glw::test::writeFile(dir.file("b/Glyphwright/components.ini"),
                         "[GLW.Application]\nLibrary=/usr/lib/libglw.so.1\n");
    // Class names match without regard to case.
    EXPECT_EQ(glw::registeredLibrary("glw.application"), "/usr/lib/libglw.so.1");
    std::filesystem::create_directories(dir.file("a/Glyphwright"));
    glw::test::writeFile(dir.file("a/Glyphwright/components.ini"),
                         "[GLW.Application]\nLibrary=/opt/a/libglw.so\n");
    // Once a also registers the class, a wins over b, because earlier entries of XDG_CONFIG_DIRS
    // come first.
    EXPECT_EQ(glw::registeredLibrary(glw::kClassApplication), "/opt/a/libglw.so");
    EXPECT_EQ(glw::systemComponentRegistryFile(), dir.file("a/Glyphwright/components.ini"));
    ASSERT_TRUE(glw::registerClasses({glw::kClassApplication}, "/home/u/libglw.so"));
    EXPECT_EQ(glw::registeredLibrary(glw::kClassApplication), "/home/u/libglw.so");
    // The user's registration resolves first in either case. As root it is written to the first
    // system file, so no user file is made; for any other user, a keeps its old content.
    if (geteuid() == 0) {
        EXPECT_FALSE(std::filesystem::exists(dir.file("user/Glyphwright/components.ini")));
    } else {
        EXPECT_EQ(glw::test::readFile(dir.file("a/Glyphwright/components.ini")),
                  "[GLW.Application]\nLibrary=/opt/a/libglw.so\n");
    }
    // Without XDG_CONFIG_DIRS, /etc/xdg.
    glw::test::ScopedEnv none({{"XDG_CONFIG_DIRS", std::nullopt}});
    // With XDG_CONFIG_DIRS unset, the system registry falls back to /etc/xdg alone.
    EXPECT_EQ(glw::systemComponentRegistryFiles(),
              std::vector<std::string>{"/etc/xdg/Glyphwright/components.ini"});
}

} // namespace
