// glw: the command-line host of the Glyphwright engine.
#include "cli.h"

#include "glw/errors.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

using namespace glw::cli;

namespace {

constexpr char kVersion[] = GLW_VERSION;

void printGeneralHelp() {
    std::printf("Utilisation : glw COMMANDE [ARGUMENTS...]\n\n"
                "Glyphwright, l'atelier d'art ASCII, en ligne de commande.\n\n"
                "Commandes :\n");
    for (const auto& c : commands())
        std::printf("  %-12s %s\n", c.name.c_str(), c.synopsis.c_str());
    std::printf(
        "\n"
        "  glw help COMMANDE      l'aide détaillée d'une commande (ou glw COMMANDE --help)\n"
        "  glw --version          la version (ou glw COMMANDE --version)\n"
        "  glw --options COMMANDE les options de la commande, une par ligne (pour la\n"
        "                         complétion des shells)\n\n"
        "Code de sortie :\n"
        "  0  la méthode a réussi (résultat vrai ou valeur)\n"
        "  1  la méthode a répondu faux (annulée ou échouée, message sur la sortie d'erreur)\n"
        "  2  ligne de commande incorrecte, rien n'a été fait\n"
        "  3  la méthode a levé une erreur (« Erreur n°N : description »)\n"
        "  4  le moteur libglw.so est introuvable\n\n"
        "Le moteur est cherché dans le registre des composants "
        "(~/.config/Glyphwright/components.ini,\n"
        "écrit par « regsvr32 libglw.so »), sinon à côté de glw.\n");
}

const Command* findCommand(const std::string& name) {
    for (const auto& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

int unknownCommand(const std::string& name) {
    std::fprintf(stderr, "glw : commande inconnue « %s » (glw --help donne la liste)\n",
                 name.c_str());
    return kExitUsage;
}

int runCommandLine(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away ("glw img2txt photo.jpg - | head -1") ends glw
    // quietly, as it ends any filter, even when started with SIGPIPE ignored.
    std::signal(SIGPIPE, SIG_DFL);
    return finishStandardOutput(runCommandLine(argc, argv));
}

namespace {

int runCommandLine(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printGeneralHelp();
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "aide" || name == "help") {
        if (args.size() > 2) {
            std::fprintf(stderr, "glw %s : une seule commande à la fois\n", name.c_str());
            return kExitUsage;
        }
        if (args.size() == 2) {
            const Command* command = findCommand(args[1]);
            if (!command) return unknownCommand(args[1]);
            printToStdout(command->help);
            return kExitTrue;
        }
        printGeneralHelp();
        return kExitTrue;
    }
    if (name == "--version") {
        std::printf("glw %s\n", kVersion);
        return kExitTrue;
    }
    if (name == "--options") {
        // The options a command reads, one a line, its short form after it:
        // what the shell completion offers.
        if (args.size() != 2) {
            std::fprintf(stderr, "glw --options : une commande attendue\n");
            return kExitUsage;
        }
        const Command* command = findCommand(args[1]);
        if (!command) return unknownCommand(args[1]);
        for (const KnownOption& o : command->options) {
            std::printf("%s%s", o.name.c_str(), o.takesValue && !o.valueOptional ? " VALEUR" : "");
            if (o.letter) std::printf(" -%c", o.letter);
            std::printf("\n");
        }
        return kExitTrue;
    }
    const Command* command = findCommand(name);
    if (!command) return unknownCommand(name);
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& a : rest) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            printToStdout(command->help);
            return kExitTrue;
        }
        if (a == "--version") {
            std::printf("glw %s %s\n", name.c_str(), kVersion);
            return kExitTrue;
        }
    }

    try {
        Engine engine;
        return command->run(engine, rest);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "glw %s : %s\n(glw %s --help pour l'aide)\n", name.c_str(), e.what(),
                     name.c_str());
        return kExitUsage;
    } catch (const EngineMissing& e) {
        std::fprintf(stderr, "glw : moteur introuvable : %s\n", e.what());
        return kExitNoEngine;
    } catch (const glw::BasicError& e) {
        // What glw itself reads for the engine (standard input) failed: the
        // same report as an error the engine raises. (A file glw writes is
        // reported by its command, with status 1.)
        std::fprintf(stderr, "%s\n", glw::formatError(e.number(), e.what()).c_str());
        return kExitMethodError;
    } catch (const std::bad_alloc&) {
        std::fprintf(
            stderr, "%s\n",
            glw::formatError(glw::kOutOfMemory, glw::errorDescription(glw::kOutOfMemory)).c_str());
        return kExitMethodError;
    } catch (const std::exception& e) {
        // Whatever else failed in glw itself (a pipe, a temporary file):
        // the command did not do its work, and the engine is not to blame.
        std::fprintf(stderr, "glw %s : %s\n", name.c_str(), e.what());
        return kExitFalse;
    }
}

} // namespace
