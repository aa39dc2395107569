// MDIFormApercu: the print preview window and its toolbar. A white toolbar along the top sets
// the zoom, the font size, the orientation and the printer and starts
// printing; the workspace below holds the page window.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace glw::print {

class FormPage;

inline constexpr char kTitreApercu[] = "Aperçu avant impression";

// The installed printers, the default one first (the user's lpoptions
// default, else the server's), then the others in the platform's order, so
// that entry 0, which the list preselects, is where a print goes by default.
// Tests put a list of their own in place of the system's; an empty function
// restores it.
using PrinterNames = std::function<QStringList()>;
void setPrinterNamesSource(PrinterNames source);
QStringList installedPrinterNames();
// names with defaultName moved to the front (unchanged when it is not there).
QStringList defaultPrinterFirst(QStringList names, const QString& defaultName);

class MDIFormApercu : public QWidget {
public:
    MDIFormApercu();
    ~MDIFormApercu() override;

    // The open preview window, if any.
    static MDIFormApercu* current();

    // Loads the window (fills the size and printer lists) and shows it
    // maximised. With no printer it warns, closes and returns false.
    bool showApercu();

    double pageZoom = 0;

    FormPage* formPage() const { return formPage_; }
    QWidget* workspace() const { return workspace_; }
    QWidget* Picture1() const { return picture1_; }
    QLabel* Image1() const { return image1_; }
    QPushButton* Command2() const { return command2_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* Command3() const { return command3_; }
    QLabel* Label3() const { return label3_; }
    QComboBox* Combo2() const { return combo2_; }
    QLabel* Label1() const { return label1_; }
    QComboBox* Combo1() const { return combo1_; }
    QLabel* Image2() const { return image2_; }
    QComboBox* Combo3() const { return combo3_; }
    QPushButton* Command1() const { return command1_; }
    // The sheet controls: shown when the text takes more than one sheet on
    // paper, they step the preview through the sheets the printer prints.
    QPushButton* previousSheet() const { return previousSheet_; }
    QLabel* sheetLabel() const { return sheetLabel_; }
    QPushButton* nextSheet() const { return nextSheet_; }
    void showSheet(int sheet);

    // Selecting an entry from code runs the list's click handling at once,
    // even when the entry was already selected; -1 clears the selection.
    void selectCombo1(int index);
    void selectCombo2(int index);

    // The handlers, also run by the controls.
    void Combo1_Click();
    void Combo2_Click();
    void Combo2_LostFocus();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    // The zoom written for Label2: at most 15 significant digits, then "%".
    static QString zoomText(double zoom);
    // The platform's numeric test of a typed size, in the current locale.
    static bool isNumeric(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void redraw();
    void centrePage(bool vertically);
    QRectF printableArea();
    void showFontUsed();
    void showSheetControls();

    QWidget* picture1_;
    QLabel* image1_;
    QPushButton* command2_;
    QLabel* label2_;
    QPushButton* command3_;
    QLabel* label3_;
    QComboBox* combo2_;
    QLabel* label1_;
    QComboBox* combo1_;
    QLabel* image2_;
    QComboBox* combo3_;
    QPushButton* command1_;
    QPushButton* previousSheet_;
    QLabel* sheetLabel_;
    QPushButton* nextSheet_;
    QWidget* workspace_;
    FormPage* formPage_;
    QStringList printers_; // the printer list as loaded, index for index with Combo3
    // The printable area last asked of the printing system, by printer and
    // orientation: asking takes a round trip to the print server.
    QString printableOf_;
    QRectF printable_;
    std::unique_ptr<QPrinter> printer_; // the printer printable_ was asked of
};

} // namespace glw::print
