# Reads an HTML page with Python's own parser, checks that every element is
# closed in order and that the page is a whole document, and prints the text
# of its <pre> element: what a reader of the page sees as the art.
import html.parser
import sys

VOID = {"meta", "br", "img", "link", "hr", "input"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.seen = set()
        self.text = []
        self.errors = []

    def handle_starttag(self, tag, attrs):
        self.seen.add(tag)
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.errors.append(f"</{tag}> ferme {self.open[-1:] or 'rien'}")
            return
        self.open.pop()

    def handle_data(self, data):
        if "pre" in self.open:
            self.text.append(data)


page = Page()
with open(sys.argv[1], encoding="utf-8") as f:
    source = f.read()
page.feed(source)
page.close()
if not source.startswith("<!DOCTYPE html>"):
    page.errors.append("pas de <!DOCTYPE html>")
for tag in ("html", "head", "title", "body", "pre"):
    if tag not in page.seen:
        page.errors.append(f"pas de <{tag}>")
if page.open:
    page.errors.append(f"non fermés : {page.open}")
if page.errors:
    print("\n".join(page.errors), file=sys.stderr)
    sys.exit(1)
sys.stdout.write("".join(page.text))
