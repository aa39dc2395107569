// Bannière: a text in large letters of one of the engine's three fonts,
// lettered afresh at every key press (the engine's GenerateurTexte is
// immediate), saved, copied or printed.
#pragma once

#include "tab.h"

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace glw::client {
class Object;
}

namespace glw::app {

using EngineObject = client::Object;

class BannerTab : public Tab {
    Q_OBJECT
public:
    explicit BannerTab(MainWindow& window);
    ~BannerTab() override;

    // Writes the lettering as `glw banner --output` does (Windows-1252, CR LF).
    bool saveTo(const QString& path);
    bool canSave() const override { return !lettering_.empty(); }
    void save() override;
    bool canCopy() const override { return !lettering_.empty(); }
    void copy() override;
    bool canPrint() const override { return !lettering_.empty(); }
    void print() override;
    void zoom(int step) override;

    QLineEdit* textField() const { return text_; }
    QComboBox* fontBox() const { return font_; }
    QPlainTextEdit* view() const { return view_; }

private:
    void letter();

    QLineEdit* text_;
    QComboBox* font_;
    QPlainTextEdit* view_;
    std::string lettering_;
    std::unique_ptr<EngineObject> app_;
};

} // namespace glw::app
