// What the dialog tests share: the dialogs' resources in a test module, and a modal run played by
// a scripted operator.
#pragma once

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

#include <QCoreApplication>
#include <QDialog>

#include <functional>
#include <memory>

namespace velmora::pages::dialogtest {

inline PageResources DialogResources() {
    auto module = ui::ResourceModule::Register(u"DialogTests");
    AddDialogResources(*module);
    return PageResources(module);
}

// Runs a dialog as a page runs it over `owner`: `make(parent)` builds and fills it, `operate`
// plays the operator on the shown dialog and returns the result it ended with, `read` sees the
// dialog after the run.
template <typename Dialog>
int RunScripted(const std::function<std::unique_ptr<Dialog>(QWidget*)>& make,
                const std::function<int(Dialog&)>& operate, const std::function<void(Dialog&)>& read = {},
                QWidget* owner = nullptr) {
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        return operate(static_cast<Dialog&>(dialog));
    });
    const int result = ui::RunModal(ui::WindowHandle(owner), make, [&](Dialog& dialog, int) {
        if (read) read(dialog);
    });
    ui::SetDialogResponder(previous);
    return result;
}

}  // namespace velmora::pages::dialogtest
