/*
 * Builds the Bannière tab: a text field and a font choice that reletter the text through one
 * engine Application object on every change, and a read-only view of the result. letter() stores
 * the last lettering in lettering_, which alone decides whether saving, copying and printing are
 * possible and is what those actions use. letter() emits actionsChanged after every outcome,
 * including failures, so the window can refresh its actions. Saving and printing convert the UTF-8
 * lettering to Windows-1252, while the view and the clipboard get it with its carriage returns
 * removed.
 */
#include "banner_tab.h"

#include "main_window.h"
#include "text_view.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace glw::app {

BannerTab::BannerTab(MainWindow& window) : Tab(window) {
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(QStringLiteral("Votre texte (lettres a à z et chiffres)"));
    text_->setMaxLength(32766);
    text_->setClearButtonEnabled(true);
    font_ = new QComboBox(this);
    font_->addItem(QStringLiteral("1 — lettres fines, 4 lignes"));
    font_->addItem(QStringLiteral("2 — grandes capitales creuses, 6 lignes"));
    font_->addItem(QStringLiteral("3 — lettres compactes, 3 lignes"));
    view_ = makeTextView(this, QStringLiteral("Le lettrage s'affiche ici pendant que vous tapez."));

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Texte :"), this));
    controls->addWidget(text_, 1);
    controls->addWidget(new QLabel(QStringLiteral("Police :"), this));
    controls->addWidget(font_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(view_, 1);

    // A change to either the text or the font reletters at once.
    connect(text_, &QLineEdit::textChanged, this, &BannerTab::letter);
    connect(font_, &QComboBox::currentIndexChanged, this, &BannerTab::letter);
    // One Application object serves every letter() call of this tab.
    app_ = std::make_unique<EngineObject>(window.api(), "GLW.Application");
}

BannerTab::~BannerTab() = default;

void BannerTab::letter() {
    const std::string text = text_->text().toStdString();
    // Combo index 0, 1 or 2 becomes the engine's font number 1, 2 or 3.
    const uint8_t font = uint8_t(font_->currentIndex() + 1);
    const client::BannerLettering banner =
        client::letterBanner(window_.api(), app_->get(), text, font);
    const glw_error& err = banner.err;
    // On an engine error the previous lettering is dropped, so save, copy and print turn off
    // rather than act on a stale banner.
    if (err.number) {
        lettering_.clear();
        view_->clear();
        window_.showStatus(QString::fromStdString("Lettrage impossible : " +
                                                  formatError(err.number, err.description)));
        emit actionsChanged();
        return;
    }
    lettering_ = banner.lettering;
    // An empty field shows nothing whatever the engine returned for it, which also keeps the
    // actions off.
    if (text_->text().isEmpty()) lettering_.clear();
    QString shown = QString::fromStdString(lettering_);
    // CR LF rows become LF rows for the view, and one trailing newline is cut so the view ends on
    // the last row of letters.
    shown.remove(QLatin1Char('\r'));
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    view_->setPlainText(shown);
    if (!lettering_.empty()) {
        // The count is of the field's characters as Qt counts them, not of the lettered text.
        QString status = QStringLiteral("Lettrage de %1 caractères en police %2")
                             .arg(text_->text().size())
                             .arg(font);
        // letterBanner reports the text it actually drew in lettered; when that differs from the
        // input, the status names it.
        if (banner.lettered != text)
            status += QStringLiteral(", lettré « %1 » (sans accents)")
                          .arg(QString::fromStdString(banner.lettered));
        // Characters the font cannot draw are listed by name, and the status says they appear as
        // an empty cell.
        if (!banner.lacking.empty()) {
            status += QStringLiteral(" ; la police n'a pas de dessin pour %1 (case vide)")
                          .arg(QString::fromStdString(namedCharacters(banner.lacking)));
        }
        window_.showStatus(status + QLatin1Char('.'));
    }
    emit actionsChanged();
}

bool BannerTab::saveTo(const QString& path) {
    // The stored lettering goes to the file with its CR LF line ends, converted to Windows-1252.
    return window_.saveDocument(path, utf8ToCp1252(lettering_),
                                QStringLiteral("Bannière enregistrée"),
                                QStringLiteral("Bannière non enregistrée"));
}

void BannerTab::save() {
    const QString path =
        window_.askSavePath(QStringLiteral("Enregistrer la bannière"),
                            QStringLiteral("Texte ASCII (*.txt)"), QStringLiteral("banniere.txt"));
    // An empty path means the dialog was cancelled, so nothing is written.
    if (!path.isEmpty()) saveTo(path);
}

void BannerTab::copy() {
    QString text = QString::fromStdString(lettering_);
    // The clipboard gets LF line ends only, like the view.
    text.remove(QLatin1Char('\r'));
    QGuiApplication::clipboard()->setText(text);
    window_.showStatus(QStringLiteral("Bannière copiée dans le presse-papiers."));
}

void BannerTab::print() {
    window_.printText(utf8ToCp1252(lettering_));
}

void BannerTab::zoom(int step) {
    zoomTextView(view_, step);
}

} // namespace glw::app
