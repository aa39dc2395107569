# The shell completion of glw: the bash script loads in a plain bash (without
# the bash-completion package) and in one that has it, registers itself for
# glw and completes commands, options, option values and files by kind; the
# zsh script is read by zsh when zsh is there.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

COMPLETION = os.path.abspath(sys.argv.pop(1))
GLW = os.path.abspath(sys.argv.pop(1))
BASH = os.path.join(COMPLETION, "glw.bash")
ZSH = os.path.join(COMPLETION, "_glw")


def complete(words, folder, preamble=""):
    """What _glw offers for the command line words, the last being completed."""
    script = preamble + """
source "$1"
complete -p glw
COMP_WORDS=("${@:2}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_glw
printf '%s\\n' "${COMPREPLY[@]}"
"""
    shown = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", BASH] + words,
                           cwd=folder, capture_output=True, text=True, check=False)
    if shown.returncode != 0 or shown.stderr:
        raise AssertionError(shown.stderr)
    lines = shown.stdout.splitlines()
    assert lines[0] == "complete -o filenames -F _glw glw", lines[0]
    return sorted(line for line in lines[1:] if line)


CASES = [
    ("commands", ["glw", "i"], ["img2txt"]),
    ("helpTakesACommand", ["glw", "help", "b"], ["banner", "bmp2avi"]),
    ("img2txtOptions", ["glw", "img2txt", "a.png", "--col"], ["--color", "--color=", "--colors"]),
    ("colourDepths", ["glw", "img2txt", "--colors", ""], ["16", "256", "truecolor"]),
    ("colourWhen", ["glw", "banner", "--color=n"], ["--color=never"]),
    ("bannerFonts", ["glw", "banner", "--font", ""], ["1", "2", "3"]),
    ("picturesFirst", ["glw", "img2txt", ""], ["a.png", "B.JPG", "dossier"]),
    ("textSecond", ["glw", "img2txt", "a.png", "--zoom", "2", ""], ["dossier", "t.txt"]),
    ("htmlPage", ["glw", "img2txt", "a.png", "--html", ""], ["dossier", "p.html"]),
    ("cropOption", ["glw", "img2txt", "a.png", "--cr"], ["--crop"]),
    # A rectangle is typed, not a file chosen.
    ("cropTakesARectangle", ["glw", "img2txt", "a.png", "--crop", ""], []),
    ("textAfterACrop", ["glw", "img2txt", "a.png", "--crop", "0,0,8,8", ""], ["dossier", "t.txt"]),
    ("textAfterAStyle", ["glw", "img2txt", "a.png", "--style", "ramp", ""], ["dossier", "t.txt"]),
    ("videos", ["glw", "avi2bmp", ""], ["dossier", "v.avi"]),
    ("sizes", ["glw", "img2txt", "a.png", "--hei"], ["--height"]),
    # A short option's value is typed, and is not the text's place.
    ("shortWidthTakesANumber", ["glw", "img2txt", "a.png", "-w", ""], []),
    ("textAfterAShortWidth", ["glw", "img2txt", "a.png", "-w", "80", ""], ["dossier", "t.txt"]),
    ("bannerShortFont", ["glw", "banner", "-f", ""], ["1", "2", "3"]),
    ("bannerShortOutput", ["glw", "banner", "-o", ""], ["dossier", "t.txt"]),
    ("framesFolder", ["glw", "avi2bmp", "v.avi", ""], ["dossier"]),
]


class BashCompletion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        for name in ("a.png", "B.JPG", "t.txt", "p.html", "v.avi"):
            open(os.path.join(cls.folder, name), "w").close()
        os.mkdir(os.path.join(cls.folder, "dossier"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_cases(self):
        for name, words, expected in CASES:
            with self.subTest(name):
                self.assertEqual(complete(words, self.folder), sorted(expected))

    def test_with_bash_completion_loaded(self):
        system = "/usr/share/bash-completion/bash_completion"
        if not os.path.exists(system):
            self.skipTest("bash-completion n'est pas installé")
        self.assertEqual(complete(["glw", "img2txt", ""], self.folder, f'source "{system}"\n'),
                         ["B.JPG", "a.png", "dossier"])

    def test_extglob_left_as_it_was(self):
        shown = subprocess.run(["bash", "--norc", "-c",
                                'source "$1"; COMP_WORDS=(glw img2txt ""); COMP_CWORD=2; _glw;'
                                " shopt -p extglob", "bash", BASH],
                               cwd=self.folder, capture_output=True, text=True, check=False)
        self.assertEqual(shown.stdout.strip(), "shopt -u extglob")


class AgainstTheHelp(unittest.TestCase):
    def test_every_option_of_a_usage_line_is_completed(self):
        # The options each command's help shows (in its usage lines and as
        # the head of a line that describes one) are the options its table
        # accepts: bash offers each of them.
        folder = tempfile.mkdtemp()
        try:
            for command in ("img2txt", "txt2img", "banner", "bmp2avi", "avi2bmp", "asciivideo"):
                shown = subprocess.run([GLW, command, "--help"], capture_output=True, text=True,
                                       check=False).stdout
                # The usage lines, and the lines that describe an option.
                usage = shown.split("\n\n")[0]
                options = set(re.findall(r"--[a-z][a-z-]*", usage))
                options |= set(re.findall(r"^(--[a-z][a-z-]*)", shown, re.MULTILINE))
                options -= {"--help", "--version"}
                self.assertTrue(options, command)
                for option in sorted(options):
                    with self.subTest(command=command, option=option):
                        self.assertIn(option, complete(["glw", command, option], folder))
        finally:
            shutil.rmtree(folder)


class AgainstTheOptionTable(unittest.TestCase):
    """glw --options lists the one table each command reads its line with:
    bash offers exactly those options, and skips the value of each that
    takes one (long or short) when it counts the command's arguments."""

    COMMANDS = ("img2txt", "txt2img", "banner", "bmp2avi", "avi2bmp", "asciivideo", "print",
                "open")

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        for name in ("a.png", "t.txt", "v.avi"):
            open(os.path.join(cls.folder, name), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def table(self, command):
        shown = subprocess.run([GLW, "--options", command], capture_output=True, text=True,
                               check=False)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        options = []
        for line in shown.stdout.splitlines():
            words = line.split()
            takes_value = len(words) > 1 and words[1] == "VALEUR"
            short = words[-1] if words[-1].startswith("-") and not words[-1].startswith("--") \
                else None
            options.append((words[0], takes_value, short))
        return options

    def test_bash_offers_the_table(self):
        for command in self.COMMANDS:
            with self.subTest(command=command):
                offered = set(complete(["glw", command, "--"], self.folder))
                offered -= {"--help", "--version", "--color="}
                self.assertEqual(offered, {name for name, _, _ in self.table(command)})

    def test_values_are_not_arguments(self):
        for command in self.COMMANDS:
            first = complete(["glw", command, ""], self.folder)
            for name, takes_value, short in self.table(command):
                for form in [name] + ([short] if short else []):
                    with self.subTest(command=command, option=form):
                        words = ["glw", command, form] + (["1"] if takes_value else []) + [""]
                        self.assertEqual(complete(words, self.folder), first)


def zsh_options(command):
    """The options the zsh script declares for a command: its case's
    _arguments declarations, long names and {-x,--name} pairs."""
    with open(ZSH) as f:
        script = f.read()
    colour = re.search(r"local -a colour=\((.*?)\n\)", script, re.S).group(1)
    case = re.search(r"^" + command + r"\)\n(.*?);;", script, re.S | re.M).group(1)
    # The quote written inside a quoted declaration ('"'"') is left out,
    # so that the quotes pair up.
    case = case.replace("$colour", colour).replace("'\"'\"'", "")
    options = set()
    for declared in re.findall(r"'[^']*'|\{-[a-z],--[a-z-]+\}", case):
        pair = re.fullmatch(r"\{(-[a-z]),(--[a-z-]+)\}", declared)
        if pair:
            options |= {pair.group(1), pair.group(2)}
            continue
        # A declaration: optional exclusions in (...), then the option.
        named = re.match(r"'(?:\([^)]*\))?(-[a-z]|--[a-z][a-z-]*[a-z])", declared)
        if named:
            options.add(named.group(1))
    return options


class ZshAgainstTheOptionTable(AgainstTheOptionTable):
    def test_bash_offers_the_table(self):
        pass  # the parent's

    def test_values_are_not_arguments(self):
        pass  # the parent's

    def test_zsh_declares_the_table(self):
        for command in self.COMMANDS:
            with self.subTest(command=command):
                expected = set()
                for name, _, short in self.table(command):
                    expected.add(name)
                    if short:
                        expected.add(short)
                self.assertEqual(zsh_options(command), expected)


class ZshCompletion(unittest.TestCase):
    def test_zsh_reads_it(self):
        if not shutil.which("zsh"):
            self.skipTest("zsh n'est pas installé")
        shown = subprocess.run(["zsh", "-n", ZSH], capture_output=True, text=True, check=False)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
