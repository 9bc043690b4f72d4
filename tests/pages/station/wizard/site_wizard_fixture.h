// What the wizard's window tests share: a resource module with the wizard's, the dialogs' and the
// units' texts, and an operator's hand on the sheet (typing into a page's fields, tapping Next and
// Back, answering the file dialogs).
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "pages/station/wizard/site_wizard.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/units/units.h"
#include "platform/fs/fs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station::wizardtest {

inline std::shared_ptr<ui::ResourceModule> FilledModule(std::u16string_view name) {
    auto module = ui::ResourceModule::Register(name);
    AddWizardResources(*module);
    AddDialogResources(*module);
    AddControlsResources(*module);
    AddUnitsResources(*module);
    return module;
}

// Writes a file at a device path, its folders made.
inline void Put(std::u16string_view devicePath, std::string_view bytes) {
    const std::filesystem::path file = fs::MapDevicePath(devicePath).path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string Get(std::u16string_view devicePath) {
    std::ifstream in(fs::MapDevicePath(devicePath).path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The factory default the wizard's "New Configuration" loads.
inline void PutSetupFile() {
    Put(u"\\Windows\\TAVO_CE_Setup.xml",
        "<TAVO><Defaults><Application><Configuration><Recording><Next_Transect_Number>1</Next_Transect_Number>"
        "</Recording><Discharge><Section_Sample_Time>40</Section_Sample_Time><Nmb_Pings_Percent>75"
        "</Nmb_Pings_Percent><Ping_Per_Sample>1</Ping_Per_Sample></Discharge><Fixed_Commands><CR1/></Fixed_Commands>"
        "<Commands><WS10/><WN20/><WM12/><WP6/></Commands></Configuration></Application></Defaults></TAVO>");
}

// Answers the file dialogs from a script (folder and name), and hands every other dialog on.
class FileChoices {
public:
    struct Choice {
        std::u16string folder, file;  // an empty folder cancels
    };
    std::deque<Choice> choices;
    std::function<int(QDialog&)> others;

    FileChoices() {
        previous_ = ui::SetDialogResponder([this](QDialog& dialog) {
            if (auto* file = dynamic_cast<FileDialogFrame*>(&dialog)) {
                if (choices.empty()) return static_cast<int>(QDialog::Rejected);
                const Choice c = choices.front();
                choices.pop_front();
                if (c.folder.empty()) return static_cast<int>(QDialog::Rejected);
                file->m_strFolder = c.folder;
                file->m_strFile = c.file;
                return static_cast<int>(QDialog::Accepted);
            }
            if (others) return others(dialog);
            return previous_ ? previous_(dialog) : static_cast<int>(QDialog::Rejected);
        });
    }
    ~FileChoices() { ui::SetDialogResponder(previous_); }

private:
    ui::DialogResponder previous_;
};

// The operator's hand on the sheet.
struct Hand {
    CSiteWizard& wizard;
    QWidget* Page() const { return wizard.Page(wizard.CurrentPage()); }
    void Type(int id, const char16_t* text) const {
        auto* field = ui::FindControl<QLineEdit>(Page(), id);
        ASSERT_NE(field, nullptr) << id;
        field->setFocus();
        field->setText(QString::fromUtf16(text));
        field->textEdited(field->text());
    }
    void Pick(int id) const {
        auto* radio = ui::FindControl<QRadioButton>(Page(), id);
        ASSERT_NE(radio, nullptr) << id;
        radio->click();
    }
    void Next() const { wizard.OnNext(); }
    void Back() const { wizard.OnBack(); }
    // The station and party pages filled in, from the station page to the spacing page.
    void FillStationAndParty(bool english) const {
        Type(5284, u"0815");
        Type(5330, u"Mill Creek");
        Type(5306, u"3");
        Type(5308, u"12.5");
        Type(5307, u"1.25");
        if (english) Pick(5364);
        Next();
        Type(5332, u"AB");
        Type(5333, u"SN1234");
        Next();
    }
};

}  // namespace velmora::pages::station::wizardtest
