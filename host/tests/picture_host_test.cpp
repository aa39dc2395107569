// glw img2txt and glw txt2img driven as a user drives them.
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class PictureHost : public testing::Test {
protected:
    glw::test::TempDir dir, config;
    glw::test::RunResult glw(const std::vector<std::string>& args) {
        return glw::test::runProgram(glw::test::binFolder() + "glw", args,
                                     {{"XDG_CONFIG_HOME", config.path()}});
    }
    // A 4 x 2 picture made from text: "MM" is grey 127 in mode 0, the spaces
    // grey 213; its third row is white.
    std::string picture() {
        glw::test::writeFile(dir.file("src.txt"), "MM  \r\nMM  \r\n");
        auto r = glw({"txt2img", dir.file("src.txt"), dir.file("src.bmp"), "--no-progress"});
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.file("src.bmp");
    }
};

TEST_F(PictureHost, Img2TxtToStandardOutput) {
    auto r = glw({"img2txt", picture(), "-", "--format", "engine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "::  \r\n::  \r\n    \r\n");
    EXPECT_EQ(r.err, ""); // no bar: standard error is no terminal
}

TEST_F(PictureHost, Img2TxtOptions) {
    const std::string pic = picture();
    // --width 2: zoom 2 / 4, so two columns and (3 x 0.5) 2 lines.
    auto r = glw({"img2txt", pic, "-", "--width", "2", "--ramp", "#=", "--format", "engine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#=\r\n==\r\n");
    r = glw({"img2txt", pic, dir.file("out.txt"), "--zoom=2", "--deform", "0.5", "--ramp", "é"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Zoom 2 and half the height: 8 columns, 3 lines; the ramp in Windows-1252.
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += std::string(8, '\xE9') + "\r\n";
    EXPECT_EQ(glw::test::readFile(dir.file("out.txt")), expected);
}

// --crop converts the rectangle alone, to a file as the conversion writes
// it and to standard output; --width applies to the rectangle.
TEST_F(PictureHost, Img2TxtCrop) {
    const std::string pic = picture();
    auto r = glw({"img2txt", pic, dir.file("out.txt"), "--crop", "1,0,2,2", "--no-progress"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(glw::test::readFile(dir.file("out.txt")), ": \r\n: \r\n");
    r = glw({"img2txt", pic, "-", "--crop=1,1,3,2", "--format", "engine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ":  \r\n   \r\n");
    // One column for the 2 x 2 rectangle: zoom 1/2, the mean of 127 and 213.
    r = glw({"img2txt", pic, "-", "--crop", "1,0,2,2", "--width", "1", "--format", "engine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ".\r\n");
    r = glw(
        {"img2txt", pic, "-", "--crop", "0,0,2,1", "--style", "ramp", "--ramp", "#-", "-z", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "##\n");
}

// The short forms and the sizes by character count: -w is --width, -d
// --deform, -r --ramp; --height gives that many lines, --size LxH fits the
// text in both.
struct SizeCase {
    const char* name;
    std::vector<std::string> options;
    const char* out;
};

const SizeCase kSizes[] = {
    {"longWidth", {"--width", "2", "--ramp", "#="}, "#=\r\n==\r\n"},
    {"shortWidth", {"-w", "2", "-r", "#="}, "#=\r\n==\r\n"},
    {"shortAttached", {"-w2", "-r#="}, "#=\r\n==\r\n"},
    // Three rows at half height make 1.5 lines: 2 lines take zoom 4 / 3, so
    // 5 columns.
    {"height", {"--height", "2", "-d", "0.5", "-r", "#="}, "##===\r\n=====\r\n"},
    // 8 columns asked, 2 lines allowed: the lines decide, zoom 2 / 3.
    {"sizeKeepsWithinBoth", {"--size", "8x2", "-r", "#="}, "#==\r\n===\r\n"},
    {"sizeKeepsWithinBothShort", {"-s", "2x9", "-r", "#="}, "#=\r\n==\r\n"},
};

class PictureHostSizes : public PictureHost, public testing::WithParamInterface<SizeCase> {};

TEST_P(PictureHostSizes, GiveTheText) {
    std::vector<std::string> args = {"img2txt", picture(), "-", "--format", "engine"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    auto r = glw(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
}

GLW_TEST_TABLE(PictureHostSizes, kSizes);

// Several pictures: one after another on standard output, each named on
// standard error; or each as NAME.txt into a folder, NAME.html into the
// folder of --html. One that fails does not stop the others.
TEST_F(PictureHost, SeveralPictures) {
    const std::string pic = picture();
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::copy_file(pic, dir.file("in/a.bmp"));
    std::filesystem::copy_file(pic, dir.file("in/b.bmp"));
    glw::test::writeFile(dir.file("in/c.bmp"), "pas une image");
    auto r = glw({"img2txt", dir.file("in/a.bmp"), dir.file("in/b.bmp"), "-", "-w", "2", "-r",
                  "#=", "--format", "engine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#=\r\n==\r\n#=\r\n==\r\n");
    EXPECT_EQ(r.err,
              "==> " + dir.file("in/a.bmp") + " <==\n==> " + dir.file("in/b.bmp") + " <==\n");

    std::filesystem::create_directories(dir.file("texts"));
    std::filesystem::create_directories(dir.file("pages"));
    r = glw({"img2txt", dir.file("in/a.bmp"), dir.file("in/c.bmp"), dir.file("in/b.bmp"),
             dir.file("texts"), "--html", dir.file("pages"), "-w", "2", "-r",
             "#=", "--no-progress"});
    EXPECT_EQ(r.status, 1) << r.err; // the picture that is none
    EXPECT_NE(r.err.find("Erreur n°481"), std::string::npos) << r.err;
    EXPECT_EQ(glw::test::readFile(dir.file("texts/a.txt")), "#=\r\n==\r\n");
    EXPECT_EQ(glw::test::readFile(dir.file("texts/b.txt")), "#=\r\n==\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("texts/c.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pages/a.html")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pages/b.html")));

    // One picture into a folder is the same as several.
    r = glw({"img2txt", dir.file("in/a.bmp"), dir.file("pages"), "-w", "2", "-r", "#="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(glw::test::readFile(dir.file("pages/a.txt")), "#=\r\n==\r\n");
}

struct HostCase {
    const char* name;
    std::vector<std::string> args; // "@" stands for the test folder
    int status;
    const char* err;
};

const HostCase kCases[] = {
    {"severalPicturesIntoNothing",
     {"img2txt", "@/src.bmp", "@/src.bmp", "@/out.txt"},
     2,
     "le dernier argument est « - » (la sortie standard) ou un dossier qui existe"},
    {"severalPicturesOfOneName",
     {"img2txt", "@/src.bmp", "@/sub/src.bmp", "@"},
     2,
     "donneraient le même fichier"},
    {"severalPicturesFromStandardInput",
     {"img2txt", "-", "@/src.bmp", "-"},
     2,
     "l'entrée standard (« - ») ne se lit qu'avec une seule image"},
    {"sizeWithoutX", {"img2txt", "@/src.bmp", "-", "--size", "80"}, 2, "--size attend"},
    {"unknownFormat", {"img2txt", "@/src.bmp", "-", "--format", "latin1"}, 2, "format inconnu"},
    {"utf8IntoAFile",
     {"img2txt", "@/src.bmp", "@/out.txt", "--format", "utf8"},
     2,
     "--format utf8 ne vaut que pour la sortie standard"},
    {"colourInTheEnginesFormat",
     {"img2txt", "@/src.bmp", "-", "--format", "engine", "--color=always"},
     2,
     "--color et --format engine s'excluent"},
    {"progressAndNoProgress",
     {"img2txt", "@/src.bmp", "-", "--progress", "--no-progress"},
     2,
     "--progress et --no-progress s'excluent"},
    {"widthAndHeight",
     {"img2txt", "@/src.bmp", "-", "-w", "8", "--height", "2"},
     2,
     "--size LxH donne les deux"},
    {"zoomAndSize", {"img2txt", "@/src.bmp", "-", "-z", "2", "-s", "8x2"}, 2, "s'excluent"},
    {"unknownShortOption", {"img2txt", "@/src.bmp", "-", "-q"}, 2, "option inconnue : -q"},
    {"shortFlagWithAValue",
     {"img2txt", "@/src.bmp", "-", "-i3"},
     2,
     "l'option -i (--invert) ne prend pas de valeur"},
    {"missingPicture",
     {"img2txt", "@/absent.png", "@/out.txt"},
     1,
     "Erreur n°53 : Fichier introuvable : @/absent.png"},
    // Option values out of range are usage errors, before the engine runs.
    {"zoomZero",
     {"img2txt", "@/src.bmp", "@/out.txt", "--zoom", "0"},
     2,
     "le zoom doit être plus grand que 0 : « 0 »"},
    {"zoomNegative", {"img2txt", "@/src.bmp", "@/out.txt", "--zoom", "-1"}, 2, "plus grand que 0"},
    {"zoomInfinite", {"img2txt", "@/src.bmp", "@/out.txt", "--zoom", "inf"}, 2, "le zoom"},
    {"deformZero",
     {"img2txt", "@/src.bmp", "@/out.txt", "--deform", "0"},
     2,
     "la déformation doit être plus grande que 0 (ou -1) : « 0 »"},
    {"deformNegative", {"img2txt", "@/src.bmp", "@/out.txt", "--deform=-0.5"}, 2, "(ou -1)"},
    {"fitAndWidth", {"img2txt", "@/src.bmp", "-", "--fit", "--width", "3"}, 2, "--fit s'exclut"},
    {"colorWord", {"img2txt", "@/src.bmp", "-", "--color=yes"}, 2, "auto, always ou never"},
    {"colorsEight", {"img2txt", "@/src.bmp", "-", "--colors", "8"}, 2, "16, 256 ou truecolor"},
    {"colorIntoAFile",
     {"img2txt", "@/src.bmp", "@/out.txt", "--color"},
     2,
     "--color ne vaut que pour la sortie standard"},
    {"htmlEmptyName", {"img2txt", "@/src.bmp", "--html="}, 2, "nom de fichier vide après --html"},
    {"txt2imgDeformZero",
     {"txt2img", "@/src.txt", "@/out.bmp", "--deform", "0"},
     2,
     "la déformation doit être différente de 0"},
    {"zoomAndWidth", {"img2txt", "@/src.bmp", "-", "--zoom", "1", "--width", "3"}, 2, "s'excluent"},
    {"widthZero",
     {"img2txt", "@/src.bmp", "-", "--width", "0"},
     2,
     "la largeur doit être un nombre entier de"},
    {"zoomNotANumber",
     {"img2txt", "@/src.bmp", "-", "--zoom", "x"},
     2,
     "le zoom doit être un nombre"},
    {"img2txtOneArgument", {"img2txt", "@/src.bmp"}, 2, "argument manquant"},
    {"emptyText", {"txt2img", "@/empty.txt", "@/out.bmp"}, 3, "Erreur n°5 : Argument ou appel"},
    {"charactersPaintingLacks",
     {"txt2img", "@/blocks.txt", "@/out.bmp"},
     1,
     "n'a pas : « █ », « ░ »"},
    {"convertedTextOverItself",
     {"txt2img", "@/flat.txt", "@/flat.txt"},
     3,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire (@/flat.txt)"},
    {"missingText",
     {"txt2img", "@/absent.txt", "@/out.bmp"},
     3,
     "Erreur n°53 : Fichier introuvable : @/absent.txt"},
    {"textOverItsPicture",
     {"img2txt", "@/src.bmp", "@/src.bmp"},
     1,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire (@/src.bmp)"},
    {"pictureOverItsText",
     {"txt2img", "@/src.txt", "@/src.txt"},
     3,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire (@/src.txt)"},
    {"modeTooLarge",
     {"txt2img", "@/src.txt", "@/out.bmp", "--mode", "256"},
     2,
     "le mode doit être"},
    {"unknownStyle", {"img2txt", "@/src.bmp", "-", "--style", "ombre"}, 2, "style inconnu"},
    {"toneWithoutStyle",
     {"img2txt", "@/src.bmp", "@/out.txt", "--contrast", "2"},
     2,
     "valent pour --style ramp, dither ou shape"},
    {"brightnessOutOfRange",
     {"img2txt", "@/src.bmp", "-", "--style", "ramp", "--brightness", "1.5"},
     2,
     "la luminosité va de -1 à 1"},
    {"gammaZero",
     {"img2txt", "@/src.bmp", "-", "--style", "ramp", "--gamma", "0"},
     2,
     "le gamma doit être plus grand que 0"},
    {"levelsNotAuto",
     {"img2txt", "@/src.bmp", "-", "--style", "ramp", "--levels", "12"},
     2,
     "--levels ne connaît que « auto »"},
    // --crop X,Y,L,H: four whole numbers, a position from 0, a size from 1.
    {"cropThreeNumbers",
     {"img2txt", "@/src.bmp", "@/out.txt", "--crop", "1,2,3"},
     2,
     "--crop attend X,Y,L,H, quatre nombres entiers séparés par des virgules"},
    {"cropFiveNumbers", {"img2txt", "@/src.bmp", "-", "--crop", "0,0,1,1,1"}, 2, "--crop attend"},
    {"cropWord",
     {"img2txt", "@/src.bmp", "@/out.txt", "--crop", "0,0,deux,2"},
     2,
     "la largeur de --crop doit être un nombre entier : « deux »"},
    {"cropEmptyNumber", {"img2txt", "@/src.bmp", "-", "--crop", "0,,2,2"}, 2, "Y de --crop"},
    {"cropNegative",
     {"img2txt", "@/src.bmp", "@/out.txt", "--crop", "-1,0,2,2"},
     2,
     "X de --crop doit être un nombre entier de 0 à 2147483647 : « -1 »"},
    {"cropNoHeight",
     {"img2txt", "@/src.bmp", "@/out.txt", "--crop", "0,0,2,0"},
     2,
     "la hauteur de --crop doit être un nombre entier de 1 à"},
    // Well formed, but not inside the 4 x 3 picture: the engine says so.
    {"cropOutside",
     {"img2txt", "@/src.bmp", "@/out.txt", "--crop", "3,0,2,2"},
     1,
     "Erreur n°380 : Valeur de propriété incorrecte : recadrage 3,0,2,2 hors de l'image, qui "
     "fait 4 x 3 pixels"},
    // The text file is Windows-1252: a block is refused, not written "?".
    {"blockRampInTheEnginesText",
     {"img2txt", "@/src.bmp", "-", "--style", "classique", "--ramp", "█▒ "},
     2,
     "« █ » de la rampe n'existe pas en Windows-1252, l'encodage du texte du moteur"},
    {"blockRampIntoAFile",
     {"img2txt", "@/src.bmp", "@/out.txt", "--style", "dither", "--ramp", "█▒ "},
     2,
     "« █ » de la rampe n'existe pas en Windows-1252"},
};

class PictureHostErrors : public PictureHost, public testing::WithParamInterface<HostCase> {};

TEST_P(PictureHostErrors, ExitStatusAndMessage) {
    picture();
    glw::test::writeFile(dir.file("flat.txt"), "MMMM");
    glw::test::writeFile(dir.file("empty.txt"), "");
    glw::test::writeFile(dir.file("blocks.txt"), "██░\n");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        if (a[0] == '@') a = dir.path() + a.substr(1);
        args.push_back(a);
    }
    auto r = glw(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    std::string expected = GetParam().err;
    if (const auto at = expected.find("@/"); at != std::string::npos)
        expected.replace(at, 1, dir.path());
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    EXPECT_EQ(glw::test::readFile(dir.file("flat.txt")), "MMMM");
}

GLW_TEST_TABLE(PictureHostErrors, kCases);

// The likeness styles: any Unicode ramp on standard output (UTF-8, LF), the
// Windows-1252 text with CR LF in a file, and the same rows from standard
// input as from the file.
TEST_F(PictureHost, Img2TxtStyles) {
    const std::string pic = picture();
    auto r = glw({"img2txt", pic, "-", "--style", "ramp", "--ramp", "█▒ ", "--zoom", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 127 and 213 of three characters: the middle one and the blank; white.
    EXPECT_EQ(r.out, "▒▒  \n▒▒  \n    \n");
    r = glw({"img2txt", pic, dir.file("out.txt"), "--style", "ramp", "--ramp", "#é "});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(glw::test::readFile(dir.file("out.txt")), "\xE9\xE9  \r\n\xE9\xE9  \r\n    \r\n");
    r = glw({"img2txt", pic, "-", "--style", "ramp", "--ramp", "█▒ ", "--invert", "--zoom", "1"});
    EXPECT_EQ(r.out, "▒▒██\n▒▒██\n████\n");

    const auto fromFile = glw({"img2txt", pic, "-", "--style", "shape", "--width", "4"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto fromStdin = glw::test::runProgram(
        glw::test::binFolder() + "glw", {"img2txt", "-", "-", "--style", "shape", "--width", "4"},
        {{"XDG_CONFIG_HOME", config.path()}}, glw::test::readFile(pic));
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);
}

TEST_F(PictureHost, Txt2ImgWritesABitmap) {
    glw::test::writeFile(dir.file("a.txt"), "MH\r\n:.\r\n");
    auto r =
        glw({"txt2img", dir.file("a.txt"), dir.file("a.bmp"), "--mode", "1", "--deform", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = glw::test::readFile(dir.file("a.bmp"));
    ASSERT_EQ(bytes.size(), 54u + 6u * 8u); // 2 x 6 pixels, rows of 8 bytes
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The bottom row (stored first) is the white of the empty last line.
    EXPECT_EQ(bytes.substr(54, 6), std::string(6, '\xFF'));
    // The top row (stored last) is grey 128 then grey 85.
    EXPECT_EQ(bytes.substr(54 + 5 * 8, 6), std::string("\x80\x80\x80\x55\x55\x55", 6));
}

// Texts as Linux has them (LF, UTF-8), as old Macs had them (CR) and mixed
// paint as their Windows-1252 CR LF form does, from a file or from
// standard input.
TEST_F(PictureHost, Txt2ImgReadsTextsAsUsersHaveThem) {
    const std::string engineForm = "M\xE9H:\r\n.\xE9 M\r\n";
    glw::test::writeFile(dir.file("engine.txt"), engineForm);
    auto r = glw({"txt2img", dir.file("engine.txt"), dir.file("engine.bmp"), "--deform", "0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = glw::test::readFile(dir.file("engine.bmp"));
    struct Form {
        const char* name;
        std::string bytes;
    };
    for (const Form& f : {Form{"lf", "M\xE9H:\n.\xE9 M\n"}, Form{"utf8", "MéH:\n.é M\n"},
                          Form{"utf8WithMark", "\xEF\xBB\xBFMéH:\r\n.é M\r\n"},
                          Form{"cr", "MéH:\r.é M\r"}, Form{"mixed", "MéH:\r\n.é M\n"}}) {
        glw::test::writeFile(dir.file("form.txt"), f.bytes);
        r = glw({"txt2img", dir.file("form.txt"), dir.file("form.bmp"), "--deform", "0.5"});
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
        EXPECT_TRUE(glw::test::readFile(dir.file("form.bmp")) == expected) << f.name;
        r = glw::test::runProgram(glw::test::binFolder() + "glw",
                                  {"txt2img", "-", dir.file("stdin.bmp"), "--deform", "0.5"},
                                  {{"XDG_CONFIG_HOME", config.path()}}, f.bytes);
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
        EXPECT_TRUE(glw::test::readFile(dir.file("stdin.bmp")) == expected) << f.name;
    }
}

TEST(PictureHostHelp, ExplainsTheCommands) {
    for (const char* command : {"img2txt", "txt2img"}) {
        auto r = glw::test::runProgram(glw::test::binFolder() + "glw", {command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string("Utilisation : glw ") + command), std::string::npos);
        EXPECT_NE(r.out.find("Ctrl-C"), std::string::npos);
    }
}

} // namespace
