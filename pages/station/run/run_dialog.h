// Runs one of the station dialogs from any thread: the dialog is made over `owner`, given the
// caller's values, run modally, and its values are read back before it goes.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

#include "platform/ui/message_box.h"

namespace velmora::pages::station {

// `open` (GUI thread only) points at the dialog while it is open, for whoever must close it.
template <typename Dialog, typename Data>
int RunStationDialog(Handle32 owner, const Data& in, Data* out = nullptr, QPointer<QDialog>* open = nullptr) {
    return ui::RunModal(
        owner,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<Dialog>(parent);
            static_cast<Data&>(*dialog) = in;
            if (open) *open = dialog.get();
            return dialog;
        },
        [&](Dialog& dialog, int) {
            if (out) *out = static_cast<const Data&>(dialog);
        });
}

}  // namespace velmora::pages::station
