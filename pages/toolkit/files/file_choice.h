// The toolkit's file dialogs as the moving-boat pages run them: over the page, with a title, a
// filter and the folder (and, for saving, the name) to start with.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "pages/toolkit/dialogs/file_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

// The path the operator chose (folder and name joined), or an empty text when the dialog was not
// accepted. An empty folder leaves the dialog's own start folder. GUI thread.
template <typename Dialog>
std::u16string ChooseFile(const PageResources& resources, QWidget* page, std::u16string_view title,
                          std::u16string_view filter, std::u16string_view folder, std::u16string_view file = {}) {
    std::u16string chosen;
    ui::RunModal(
        ui::WindowHandle(page),
        [&](QWidget* parent) {
            auto dialog = std::make_unique<Dialog>(resources, parent);
            dialog->m_strTitle = title;
            dialog->m_strFilter = filter;
            if (!folder.empty()) dialog->m_strFolder = folder;
            dialog->m_strFile = file;
            return dialog;
        },
        [&](Dialog& dialog, int result) {
            if (result == QDialog::Accepted) chosen = dialog.m_strFolder + dialog.m_strFile;
        });
    return chosen;
}

}  // namespace velmora::pages
