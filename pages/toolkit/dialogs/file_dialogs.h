// The toolkit's File Open and File Save dialogs, sized for the small screen: the device's whole
// folder hierarchy as a tree above a list of the chosen folder's files (name, size, date), with a
// splitter between them that the stylus drags; File Save adds a name field and folder creation.
//
// The caller sets m_strFolder (a device path, with or without its trailing backslash),
// m_strFilter, m_strTitle and, for File Save, m_strFile (the proposed name), runs the dialog
// modally and, when it is accepted, takes m_strFolder + m_strFile (m_strFolder then ends with a
// backslash). File Save returns the name exactly as typed.
//
//     ui::RunModal(owner, [&](QWidget* parent) {
//         auto dialog = std::make_unique<CFileOpenDialog>(resources, parent);
//         dialog->m_strFolder = u"\\My Documents";
//         dialog->m_strFilter = u"*r.000";
//         return dialog;
//     }, [&](CFileOpenDialog& dialog, int result) {
//         if (result == QDialog::Accepted) path = dialog.m_strFolder + dialog.m_strFile;
//     });
//
// Geometry the dialogs give in the handheld's pixels (the tree's top, the splitter, the gap under
// the list) is stretched with the dialog, so the splitter keeps its place at any size.
#pragma once

#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/ui/dialog_layout.h"

#include <QDialog>
#include <QIcon>

#include <filesystem>
#include <string>

class CLabelCtrl;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora::pages {

// What the two dialogs share: the title line, the folder tree, the file list and the splitter.
class FileDialogFrame : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_TITLE = 6201, IDC_TREE = 6310, IDC_LIST = 6311 };

    CLabelCtrl* m_lblTitle;
    QTreeWidget* m_hTree;
    QTreeWidget* m_hList;
    std::u16string m_strFolder = u"\\";
    std::u16string m_strFile;
    std::u16string m_strFilter = u"*";
    std::u16string m_strTitle;
    int m_nSplitY = 130;  // the splitter (the tree's bottom), in the handheld's pixels
    bool m_bDragging = false;
    int m_nGrabOffset = 0;

    // Builds the tree, lists the folder and lays the dialog out; runs by itself when the dialog is
    // first shown.
    virtual void OnInitDialog();
    // Selects the folder a path names (without regard to case; its deepest existing ancestor when
    // it does not exist) and lists its files.
    void SelectFolderInTree(std::u16string_view path);
    // OK (also Return); Cancel (also Escape): the dialog ends with Rejected (File Save first
    // leaves new-folder mode).
    virtual void OnOK() = 0;
    virtual void OnCancel();

    // The tree's top and the list's bottom, in the handheld's pixels (the splitter's limits).
    int TreeTop() const { return m_treeTop; }
    int ListBottom() const;
    // A client y of the handheld's y, and back.
    int ClientY(int handheldY) const;
    int HandheldY(int clientY) const;

protected:
    FileDialogFrame(const PageResources& resources, QWidget* parent, std::u16string title, int treeTop);

    // A tree item's path: "\" and each folder name on the way to it followed by "\".
    std::u16string GetItemPath(const QTreeWidgetItem* item) const;
    virtual void OnTreeSelChanged(QTreeWidgetItem* item);
    virtual void OnListClick() = 0;
    void OnListDblClk();
    // Lists the files of a tree item's folder that match the filter.
    void FillFileList(const QTreeWidgetItem* item);
    // Reads the device's folders and fills the tree (the root expanded).
    void FillFolderTree();
    // The title line: the text bold, 0xFF3333 on white.
    void ShowTitle(std::u16string_view text);
    void PlaceTreeAndList();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Escape comes here: it goes through OnCancel.
    void reject() override;
    // The window's close ends the dialog as Cancel does, in any mode (nothing is created).
    void closeEvent(QCloseEvent* event) override;

    PageResources m_resources;
    ui::DialogLayout m_layout;
    std::filesystem::path m_root;  // the device root the paths are under
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

private:
    void AddFolders(QTreeWidgetItem* parent, const FolderNode& node);
    void SetColumns();

    const int m_treeTop;
    FolderNode m_folders;  // what the tree shows
    QIcon m_rootIcon, m_folderIcon;
    bool m_initialized = false;
};

class CFileOpenDialog : public FileDialogFrame {
    Q_OBJECT

public:
    explicit CFileOpenDialog(const PageResources& resources, QWidget* parent = nullptr);
    void OnOK() override;

protected:
    void OnTreeSelChanged(QTreeWidgetItem* item) override;
    void OnListClick() override;
};

class CFileSaveDialog : public FileDialogFrame {
    Q_OBJECT

public:
    enum : int { IDC_NAME = 6314, IDC_NEW_FOLDER = 6315 };

    explicit CFileSaveDialog(const PageResources& resources, QWidget* parent = nullptr);

    bool m_bNewFolderMode = false;

    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnNewFolder();
    // Return in the name edit.
    void OnNameReturn();

protected:
    void OnTreeSelChanged(QTreeWidgetItem* item) override;
    void OnListClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Leaves new-folder mode: the title, the proposed name and the controls come back.
    void LeaveNewFolderMode();
    bool CreateNewFolder();

    QLineEdit* m_name;
    QPushButton* m_newFolder;
};

}  // namespace velmora::pages
