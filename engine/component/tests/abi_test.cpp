// The engine as a host sees it: libglw.so opened through the loader, every
// call through the C ABI.
#include "glw.h"
#include "glw/paths.h"
#include "glw/registry.h"
#include "loader.h"
#include "testsupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The engine built beside the tests; the fixtures open it directly, and the registration tests
// copy it elsewhere.
const std::string kLibrary = glw::test::binFolder() + "libglw.so";

class Abi : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        lib = glw::EngineLibrary::openFile(kLibrary, &why);
        ASSERT_TRUE(lib) << why;
    }
    // Looks up an exported symbol by name; a missing one is reported as a failure that names it,
    // but the null pointer is still returned.
    template <class F>
    F fn(const char* name) {
        auto f = lib->function<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    std::unique_ptr<glw::EngineLibrary> lib;
};

// The pointer type comes from the header's own declaration and the symbol string from the same
// token, so the type and the looked-up name cannot drift apart.
#define GLW_FN(name) fn<decltype(&name)>(#name)

TEST_F(Abi, CreatesObjectsByClassName) {
    auto create = GLW_FN(glw_CreateObject);
    auto release = GLW_FN(glw_Release);
    glw_object* app = create("GLW.Application");
    glw_object* video = create("GLW.Video");
    EXPECT_TRUE(app);
    EXPECT_TRUE(video);
    // An unknown class name and a null name both give nullptr, and glw_Release must accept
    // nullptr.
    EXPECT_EQ(create("GLW.Nothing"), nullptr);
    EXPECT_EQ(create(nullptr), nullptr);
    release(app);
    release(video);
    release(nullptr);
}

TEST_F(Abi, ClassNamesIgnoreCase) {
    auto create = GLW_FN(glw_CreateObject);
    auto release = GLW_FN(glw_Release);
    auto convCoul = GLW_FN(glw_Application_ConvCoul);
    glw_error err{};
    // Matching ignores case but is otherwise exact: a truncated name or a trailing space gives
    // nullptr.
    for (const char* name : {"glw.application", "GLW.APPLICATION", "Glw.Application"}) {
        glw_object* app = create(name);
        ASSERT_TRUE(app) << name;
        EXPECT_EQ(convCoul(app, 200, 3, &err), 51200) << name;
        release(app);
    }
    glw_object* video = create("glw.video");
    ASSERT_TRUE(video);
    // A Video object stays a Video: Application's methods are not on it.
    convCoul(video, 200, 3, &err);
    // 438 is the error set when an Application entry point is called on a Video object.
    EXPECT_EQ(err.number, 438);
    release(video);
    EXPECT_EQ(create("glw.applicatio"), nullptr);
    EXPECT_EQ(create("GLW.Application "), nullptr);
}

TEST_F(Abi, ColourFunctions) {
    glw_object* app = GLW_FN(glw_CreateObject)("GLW.Application");
    // err starts out holding stale values, which shows that a successful call resets the number to
    // 0; the later call shows a null err is accepted.
    glw_error err{123, "stale"};
    EXPECT_EQ(GLW_FN(glw_Application_ConvCoul)(app, 200, 3, &err), 51200);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(GLW_FN(glw_Application_Luminosite)(app, -1, &err), 255);
    EXPECT_EQ(GLW_FN(glw_Application_ConvCoul)(app, 200, 3, nullptr), 51200);
    GLW_FN(glw_Release)(app);
}

TEST_F(Abi, WrongOrMissingObjectIsAnErrorNotACrash) {
    glw_object* video = GLW_FN(glw_CreateObject)("GLW.Video");
    glw_error err{};
    // The wrong object type gives 0, error 438 and its message; a null object gives 91; Video's
    // own method on a Video leaves the number at 0.
    EXPECT_EQ(GLW_FN(glw_Application_ConvCoul)(video, 1, 1, &err), 0);
    EXPECT_EQ(err.number, 438);
    EXPECT_STREQ(err.description, "Propriété ou méthode non gérée par cet objet");
    GLW_FN(glw_Application_Annule)(nullptr, &err);
    EXPECT_EQ(err.number, 91);
    GLW_FN(glw_Video_AnnuleOperation)(video, &err);
    EXPECT_EQ(err.number, 0);
    GLW_FN(glw_Release)(video);
}

TEST_F(Abi, MessagesGoThroughTheHostHandler) {
    struct Seen {
        int icon = 0;
        std::string title, text;
    } seen;
    auto handler = [](void* user, int icon, int, const char* title, const char* text) {
        auto* s = static_cast<Seen*>(user);
        s->icon = icon;
        s->title = title;
        s->text = text;
        return 1;
    };
    GLW_FN(glw_SetMessageHandler)(handler, &seen);
    glw_object* app = GLW_FN(glw_CreateObject)("GLW.Application");
    GLW_FN(glw_Application_About)(app, nullptr);
    // The handler points at the local seen, so it is removed before the test returns.
    GLW_FN(glw_SetMessageHandler)(nullptr, nullptr);
    GLW_FN(glw_Release)(app);
    EXPECT_EQ(seen.icon, 64);
    EXPECT_EQ(seen.title, "A propos...");
}

struct NumberedBox {
    std::string title, text;
    int32_t error = -1;
};

// The numbered handler has an extra last parameter for the error number.
int recordNumberedBox(void* user, int, int, const char* title, const char* text, int32_t error) {
    static_cast<std::vector<NumberedBox>*>(user)->push_back({title, text, error});
    return 1;
}

// An error box brings its number along; any other message brings 0.
TEST_F(Abi, ErrorBoxesCarryTheirNumberToTheHost) {
    std::vector<NumberedBox> boxes;
    GLW_FN(glw_SetErrorMessageHandler)(recordNumberedBox, &boxes);
    glw_object* app = GLW_FN(glw_CreateObject)("GLW.Application");
    glw::test::TempDir dir;
    glw_error err{};
    // Converting a missing image fails with a box numbered 53 rather than a filled err; About then
    // shows a box whose number is 0.
    const int16_t ok = GLW_FN(glw_Application_ConvImgVersASCII)(app, dir.file("absent.png").c_str(),
                                                                dir.file("out.txt").c_str(), 1, 1,
                                                                "", GLW_FALSE, &err);
    GLW_FN(glw_Application_About)(app, nullptr);
    GLW_FN(glw_SetErrorMessageHandler)(nullptr, nullptr);
    GLW_FN(glw_Release)(app);
    EXPECT_EQ(ok, GLW_FALSE);
    EXPECT_EQ(err.number, 0); // the box is the report
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].error, 53);
    EXPECT_EQ(boxes[0].title, "Erreur n°53");
    EXPECT_EQ(boxes[0].text, "Fichier introuvable : " + dir.file("absent.png"));
    EXPECT_EQ(boxes[1].error, 0);
    EXPECT_EQ(boxes[1].title, "A propos...");
}

// One handler at a time: the plain one replaces the numbered one.
TEST_F(Abi, EitherMessageHandlerReplacesTheOther) {
    std::vector<NumberedBox> numbered;
    // The numbered handler is installed first and the plain one after it; afterwards only the
    // plain one is called.
    GLW_FN(glw_SetErrorMessageHandler)(recordNumberedBox, &numbered);
    std::vector<std::string> plain;
    GLW_FN(glw_SetMessageHandler)
    (
        [](void* user, int, int, const char* title, const char*) {
            static_cast<std::vector<std::string>*>(user)->push_back(title);
            return 1;
        },
        &plain);
    glw_object* app = GLW_FN(glw_CreateObject)("GLW.Application");
    GLW_FN(glw_Application_About)(app, nullptr);
    GLW_FN(glw_SetMessageHandler)(nullptr, nullptr);
    GLW_FN(glw_Release)(app);
    EXPECT_TRUE(numbered.empty());
    EXPECT_EQ(plain, std::vector<std::string>{"A propos..."});
}

// Mangled internal C++ names must not be resolvable; only the C entry points are visible.
TEST_F(Abi, OnlyTheAbiIsExported) {
    EXPECT_EQ(lib->symbol("_ZN3glw11Application9LuminositeEi"), nullptr);
    EXPECT_EQ(lib->symbol("_ZN3glw18leadingNumberValueESt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
}

// Both XDG folders point at a temporary config, so the registration cannot touch the real user or
// system registry.
TEST(Registration, RoundTripThroughRegsvr32AndTheLoader) {
    glw::test::TempDir config, elsewhere;
    glw::test::ScopedEnv env(
        {{"XDG_CONFIG_HOME", config.path()}, {"XDG_CONFIG_DIRS", config.path()}});
    // A copy of the library in another folder proves the loader follows the
    // registry and not the folder of the program.
    const std::string copy = elsewhere.file("libglw.so");
    std::filesystem::copy_file(kLibrary, copy);
    const std::string regsvr32 = glw::test::binFolder() + "regsvr32";
    // The child regsvr32 is given the same folders explicitly through runEnv.
    const std::map<std::string, std::string> runEnv{{"XDG_CONFIG_HOME", config.path()},
                                                    {"XDG_CONFIG_DIRS", config.path()}};

    auto reg = glw::test::runProgram(regsvr32, {"/s", copy}, runEnv);
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_EQ(reg.err, "");
    // Registering one library enters it for both class names.
    EXPECT_EQ(glw::registeredLibrary("GLW.Application"), copy);
    EXPECT_EQ(glw::registeredLibrary("GLW.Video"), copy);

    std::string why;
    // open takes no path, so finding the copy in elsewhere can only come from the registry.
    auto lib = glw::EngineLibrary::open(&why);
    ASSERT_TRUE(lib) << why;
    EXPECT_EQ(lib->path(), copy);
    auto create = lib->function<decltype(&glw_CreateObject)>("glw_CreateObject");
    glw_object* app = create("GLW.Application");
    ASSERT_TRUE(app);
    lib->function<decltype(&glw_Release)>("glw_Release")(app);
    // The loaded copy is unloaded before regsvr32 unregisters it.
    lib.reset();

    auto unreg = glw::test::runProgram(regsvr32, {"/u", copy}, runEnv);
    EXPECT_EQ(unreg.status, 0);
    // /u without /s writes a line naming DllUnregisterServer to stderr, and both entries are
    // removed.
    EXPECT_NE(unreg.err.find("DllUnregisterServer"), std::string::npos);
    EXPECT_FALSE(glw::registeredLibrary("GLW.Application"));
    EXPECT_FALSE(glw::registeredLibrary("GLW.Video"));
}

// GLW_LIBRARY comes before the registry, and names the only library tried.
TEST(Registration, TheEnvironmentNamesTheEngineBeforeTheRegistry) {
    glw::test::TempDir config, elsewhere;
    const std::string registered = elsewhere.file("registered.so");
    const std::string named = elsewhere.file("named.so");
    std::filesystem::copy_file(kLibrary, registered);
    std::filesystem::copy_file(kLibrary, named);
    {
        // std::nullopt gives GLW_LIBRARY no value in this scope; each block sets its own
        // environment.
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config.path()},
                                  {"XDG_CONFIG_DIRS", config.path()},
                                  {"GLW_LIBRARY", std::nullopt}});
        ASSERT_EQ(glw::test::runProgram(glw::test::binFolder() + "regsvr32", {"/s", registered},
                                        {{"XDG_CONFIG_HOME", config.path()}})
                      .status,
                  0);
        std::string why;
        auto lib = glw::EngineLibrary::open(&why);
        ASSERT_TRUE(lib) << why;
        EXPECT_EQ(lib->path(), registered);
    }
    {
        // Registered, then deleted: the search goes on beside the program.
        std::filesystem::remove(registered);
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config.path()},
                                  {"XDG_CONFIG_DIRS", config.path()},
                                  {"GLW_LIBRARY", std::nullopt}});
        std::string why;
        auto lib = glw::EngineLibrary::open(&why);
        ASSERT_TRUE(lib) << why;
        EXPECT_NE(lib->path(), registered);
    }
    {
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config.path()},
                                  {"XDG_CONFIG_DIRS", config.path()},
                                  {"GLW_LIBRARY", named}});
        std::string why;
        auto lib = glw::EngineLibrary::open(&why);
        ASSERT_TRUE(lib) << why;
        // A GLW_LIBRARY that names an existing file is the library open returns.
        EXPECT_EQ(lib->path(), named);
    }
    {
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config.path()},
                                  {"XDG_CONFIG_DIRS", config.path()},
                                  {"GLW_LIBRARY", elsewhere.file("absent.so")}});
        std::string why;
        // A GLW_LIBRARY naming a missing file makes open fail with no fallback, and the reason
        // names the file.
        EXPECT_FALSE(glw::EngineLibrary::open(&why));
        EXPECT_NE(why.find("absent.so"), std::string::npos) << why;
    }
}

struct Regsvr32Case {
    const char* name;
    // The code replaces "@lib" with the engine, "@text" with a text file named .so, and "@plain"
    // with the library that holds printf.
    std::vector<std::string> args; // "@lib" stands for the engine, "@exe" for a non-component
    int status;
    const char* says;
};

const Regsvr32Case kRegsvr32Cases[] = {
    {"missingFile", {"/nonexistent/libx.so"}, 1, "introuvable"},
    {"notALibrary", {"@text"}, 1, "Impossible de charger"},
    {"notAComponent", {"@plain"}, 3, "point d'entrée DllRegisterServer"},
    {"noArgument", {}, 2, "bibliothèque manquante"},
    {"unknownOption", {"/x", "@lib"}, 2, "option inconnue"},
    {"silentFailureSaysNothing", {"/s", "/nonexistent/libx.so"}, 1, ""},
};

class Regsvr32 : public testing::TestWithParam<Regsvr32Case> {};

TEST_P(Regsvr32, ReportsFailures) {
    glw::test::TempDir config;
    const std::string text = config.file("notes.so");
    glw::test::writeFile(text, "not a library");
    std::vector<std::string> args;
    for (auto a : GetParam().args) {
        if (a == "@lib") a = kLibrary;
        if (a == "@text") a = text;
        // A real shared library without the entry points.
        if (a == "@plain") a = glw::moduleFileOf(reinterpret_cast<const void*>(&std::printf));
        args.push_back(a);
    }
    auto r = glw::test::runProgram(
        glw::test::binFolder() + "regsvr32", args,
        {{"XDG_CONFIG_HOME", config.path()}, {"XDG_CONFIG_DIRS", config.path()}});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    if (*GetParam().says) {
        EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    // No failure may leave a registry file behind.
    EXPECT_FALSE(glw::fileExists(config.file("Glyphwright/components.ini")));
}

GLW_TEST_TABLE(Regsvr32, kRegsvr32Cases);

// Root registers for every user: only a library that no one but root can
// change, and it says so.
struct SystemWideCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    uid_t fileOwner;
    int status;
    const char* says;
};

// Only status 0 means registered. Status 4 comes with a folder others can write, a file others can
// write, or a file owned by a user other than root. A sticky folder writable by all is still
// accepted.
const SystemWideCase kSystemWide[] = {
    {"rootsAlone", 0755, 0644, 0, 0, "registre de tous les utilisateurs"},
    {"stickySharedFolder", 01777, 0644, 0, 0, "registre de tous les utilisateurs"},
    {"folderEveryoneWrites", 0777, 0644, 0, 4, "peut être modifié par un autre utilisateur"},
    {"fileEveryoneWrites", 0755, 0666, 0, 4, "peut être modifié par un autre utilisateur"},
    {"fileOfAnotherUser", 0755, 0644, 65534, 4, "peut être modifié par un autre utilisateur"},
};

class Regsvr32SystemWide : public testing::TestWithParam<SystemWideCase> {};

TEST_P(Regsvr32SystemWide, OnlyWhatOnlyRootCanChange) {
    // chown to other owners and system-wide registration both need root, so other users skip the
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "root seul inscrit pour tous les utilisateurs";
    const SystemWideCase& c = GetParam();
    glw::test::TempDir config, place;
    const std::string folder = place.file("engine");
    std::filesystem::create_directory(folder);
    const std::string copy = folder + "/libglw.so";
    std::filesystem::copy_file(kLibrary, copy);
    ASSERT_EQ(::chmod(copy.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(copy.c_str(), c.fileOwner, 0), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    auto r = glw::test::runProgram(
        glw::test::binFolder() + "regsvr32", {copy},
        {{"XDG_CONFIG_HOME", config.path()}, {"XDG_CONFIG_DIRS", config.path()}});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    const std::string registry = config.file("Glyphwright/components.ini");
    // The registry file exists exactly when registration succeeded; a refusal also says "n'est pas
    // inscrit".
    EXPECT_EQ(glw::fileExists(registry), c.status == 0);
    if (c.status != 0) {
        EXPECT_NE(r.err.find("n'est pas inscrit"), std::string::npos) << r.err;
    }
}

GLW_TEST_TABLE(Regsvr32SystemWide, kSystemWide);

} // namespace

namespace {

// Installed by its package, the engine is in lib/<triplet>/ and the main
// program in bin/ beside lib/: with no folder stored, OuvrirGLW finds it
// there.
TEST(OuvrirGLWInstalled, TheMainProgramBesideTheMultiarchFolder) {
    glw::test::TempDir root, config, work;
    // Lays out a package tree: the engine as lib/x86_64-linux-gnu/libglw.so.1 and the recordargs
    // helper installed as bin/glyphwright.
    const std::string lib = root.file("usr/lib/x86_64-linux-gnu");
    std::filesystem::create_directories(lib);
    std::filesystem::create_directories(root.file("usr/bin"));
    std::filesystem::copy_file(kLibrary, lib + "/libglw.so.1");
    std::filesystem::copy_file(glw::test::binFolder() + "recordargs",
                               root.file("usr/bin/glyphwright"));
    const std::string record = work.file("args.txt");
    // GLW_ARGS_FILE is the file whose contents are later read back as the program's path and
    // arguments, one per line.
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config.path()}, {"GLW_ARGS_FILE", record}});
    std::string why;
    auto engine = glw::EngineLibrary::openFile(lib + "/libglw.so.1", &why);
    ASSERT_TRUE(engine) << why;
    glw_object* app =
        engine->function<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Application");
    ASSERT_TRUE(app);
    glw_error err{};
    const int32_t pid = engine->function<decltype(&glw_Application_OuvrirGLW)>(
        "glw_Application_OuvrirGLW")(app, "photo.png", &err);
    // A positive return is the id of the started process.
    EXPECT_GT(pid, 0) << err.description;
    // Waits up to 200 × 25 ms = 5 s for the record to appear, then 20 ms more so it is complete
    // before reading.
    for (int i = 0; i < 200 && !glw::fileExists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The program path is the engine's folder followed by ../../bin, left as it is and not
    // normalized, with photo.png as the one argument.
    EXPECT_EQ(glw::test::readFile(record),
              root.file("usr/lib/x86_64-linux-gnu/../../bin/glyphwright") + "\nphoto.png\n");
    engine->function<decltype(&glw_Release)>("glw_Release")(app);
}

} // namespace

namespace {

// Where the engine is looked for: the user's registry, then the system's,
// an entry whose library is gone passed over with a line saying so, then
// beside the program (this test's folder holds the build's engine).
struct DiscoveryCase {
    const char* name;
    const char* user;   // the user's entry: "copy", "gone" or "" for none
    const char* system; // the system's entry, the same
    const char* found;  // "user", "system" or "beside"
    bool warned;
};

const DiscoveryCase kDiscovery[] = {
    {"noRegistry", "", "", "beside", false},
    {"userEntry", "copy", "", "user", false},
    {"systemEntry", "", "copy", "system", false},
    {"bothTheUsersFirst", "copy", "copy", "user", false},
    {"staleUserEntryThenTheSystems", "gone", "copy", "system", true},
    {"staleEverywhereThenBeside", "gone", "gone", "beside", true},
};

class Discovery : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FindsTheEngineInOrder) {
    const DiscoveryCase& c = GetParam();
    glw::test::TempDir userConfig, systemConfig, libs;
    // "copy" puts a real engine at the entry's path; "gone" writes an entry naming a file that is
    // never created; an empty kind writes no registry at all.
    const auto entry = [&](const std::string& config, const std::string& kind,
                           const std::string& name) {
        if (kind.empty()) return;
        const std::string library = libs.file(name);
        if (kind == "copy") std::filesystem::copy_file(kLibrary, library);
        std::filesystem::create_directories(config + "/Glyphwright");
        glw::test::writeFile(config + "/Glyphwright/components.ini",
                             "[GLW.Application]\nLibrary=" + library + "\n");
    };
    entry(userConfig.path(), c.user, "user.so");
    entry(systemConfig.path(), c.system, "system.so");
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", userConfig.path()},
                              {"XDG_CONFIG_DIRS", systemConfig.path()},
                              {"GLW_LIBRARY", std::nullopt}});
    // stderr is captured because a skipped stale entry is reported there as a line, not through
    // why.
    testing::internal::CaptureStderr();
    std::string why;
    auto lib = glw::EngineLibrary::open(&why);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lib) << why;
    const std::string found = std::string(c.found);
    // "beside" means the build folder's engine, the one kLibrary names.
    const std::string expected = found == "user"     ? libs.file("user.so")
                                 : found == "system" ? libs.file("system.so")
                                                     : kLibrary;
    EXPECT_EQ(lib->path(), expected);
    // The warning appears only when a "gone" entry is reached: in bothTheUsersFirst the system
    // entry is never looked at, and in staleUserEntryThenTheSystems the user entry is passed over
    // with the warning.
    EXPECT_EQ(said.find("le registre des composants nomme un moteur qui ne se charge pas") !=
                  std::string::npos,
              c.warned)
        << said;
}

GLW_TEST_TABLE(Discovery, kDiscovery);

} // namespace
