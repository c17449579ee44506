// The check list criteria dialog: which checks the select-checks list shows,
// by days before today and by check numbers before the last printed one.
#pragma once
#include "platform/qt/QtForms.h"
#include "ui_TForm4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pellory {

class TForm4 : public Platform::TForm {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormActivate() override;
    void FormShow() override;

    void CheckBox1Click();
    void CheckBox2Click();
    void Edit1Enter(); // entering Edit1 or Edit2
    void Edit2Exit();  // leaving Edit1 or Edit2
    void Button1Click(); // OK
    void Button2Click(); // Cancel
    void Button3Click(); // Help

    // Public, as a Windows form's controls are: the tests reach them by name.
    Ui::TForm4 ui;
    // Set by ScaleForm at the first showing.
    bool Form4Scaled = false;
    // The list options as they were at the last activation; Cancel puts them back.
    struct TListOptions {
        bool ListByDays = false;
        bool ListByNumbers = false;
        std::int32_t ListDaysPrior = 0;
        std::int32_t ListNumbersPrior = 0;
    } SavedListOptions;
    // The edit that last received the focus.
    QLineEdit* EnteredEdit = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The conversions of Edit2Exit; answers the warnings they call for.
    std::vector<std::string> StoreEdits();
    void ShowWarnings(const std::vector<std::string>& warnings, QLineEdit* target);
    bool closingDialog = false;
    bool cancelling = false;
    // Set while Edit2Exit runs: the focus moves of its warnings start no other check.
    bool checking = false;
    // A warning shown while a click moved the focus: the click itself is dropped.
    bool dropNextPress = false;
    int warningsShown = 0;
};

} // namespace Pellory
