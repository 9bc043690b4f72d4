#include "pages/toolkit/dialogs/file_dialogs.h"

#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/dialog_size.h"
#include "platform/fs/fs.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace velmora::pages {
namespace {

constexpr QSize kTemplate(160, 166);
// The dialogs' geometry in the handheld's pixels.
constexpr int kSplitGap = 7;       // from the tree's bottom to the list's top
constexpr int kGripSecondLine = 6;
constexpr int kListMargin = 27;    // under the list: the button row
constexpr int kNameWidth = 110, kSizeWidth = 50;
constexpr int kImageWidth = 17, kImageHeight = 16;
constexpr uint32_t kTitleStyle = 0xFF3333u | kTextBold;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr size_t kMaxName = 260;
constexpr uint32_t kSimpleBeep = 0xFFFFFFFFu;

// Item data of the tree: 0 for the root, 1 for a folder, and each item's host folder.
constexpr int kKindRole = Qt::UserRole;
constexpr int kHostRole = Qt::UserRole + 1;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

std::filesystem::path HostOf(const QTreeWidgetItem* item) {
    const QByteArray bytes = item->data(0, kHostRole).toByteArray();
    return std::filesystem::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// The four images of the tree's strip: the device lit, the device, an open and a closed folder.
QIcon PairIcon(const QImage& strip, int normal, int selected) {
    if (strip.isNull()) return {};
    const int width = strip.width() / 4;
    auto cell = [&](int index) {
        QPixmap pixmap = QPixmap::fromImage(strip.copy(index * width, 0, width, strip.height()));
        pixmap.setDevicePixelRatio(strip.devicePixelRatio());
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(cell(normal), QIcon::Normal);
    icon.addPixmap(cell(selected), QIcon::Selected);
    return icon;
}

}  // namespace

// --- What both dialogs share -----------------------------------------------------------------------

FileDialogFrame::FileDialogFrame(const PageResources& resources, QWidget* parent, std::u16string title, int treeTop)
    : QDialog(parent), m_strTitle(std::move(title)), m_resources(resources), m_layout(this, kTemplate),
      m_root(fs::DeviceRoot()), m_treeTop(treeTop) {
    m_lblTitle = ui::AddControl<CLabelCtrl>(this, IDC_TITLE, QRect());
    m_layout.Place(m_lblTitle, {5, 1, 154, 10});
    m_layout.SetFont(m_lblTitle, u"Tahoma", 14);
    m_lblTitle->m_uFormat = ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_NOPREFIX;

    m_hTree = ui::AddControl<QTreeWidget>(this, IDC_TREE, QRect());
    m_hTree->setHeaderHidden(true);
    m_hTree->setRootIsDecorated(true);
    m_hTree->setUniformRowHeights(true);
    // A long device or folder name is scrolled to, never cut: the column is as wide as its widest name.
    m_hTree->header()->setStretchLastSection(false);
    m_hTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_hList = ui::AddControl<QTreeWidget>(this, IDC_LIST, QRect());
    m_hList->setRootIsDecorated(false);
    m_hList->setUniformRowHeights(true);
    m_hList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_hList->setColumnCount(3);
    m_hList->setHeaderLabels({ToQString(m_resources.String(kNameColumn)), ToQString(m_resources.String(kSizeColumn)),
                              ToQString(m_resources.String(kDateColumn))});
    m_hList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_hList->header()->setStretchLastSection(true);

    connect(m_hTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    connect(m_hList, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
    connect(m_hList, &QTreeWidget::itemDoubleClicked, this, [this] { OnListDblClk(); });
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        SetColumns();
        PlaceTreeAndList();
    });

    m_rootIcon = PairIcon(m_resources.Image(kFolderTreeImages, devicePixelRatioF()), 1, 0);
    m_folderIcon = PairIcon(m_resources.Image(kFolderTreeImages, devicePixelRatioF()), 3, 2);
    SizeForTemplate(*this, kTemplate);
}

void FileDialogFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialized) OnInitDialog();
}

void FileDialogFrame::OnInitDialog() {
    m_initialized = true;
    ShowTitle(m_strTitle);
    FillFolderTree();
    PlaceTreeAndList();
    SelectFolderInTree(m_strFolder);
}

void FileDialogFrame::ShowTitle(std::u16string_view text) {
    m_lblTitle->SetBackColor(kWhite);
    m_lblTitle->m_item = CStyledText(text, kTitleStyle, kWhite);
    m_lblTitle->update();
}

void FileDialogFrame::SetColumns() {
    const ui::PageMetrics& metrics = m_layout.Metrics();
    m_hList->setColumnWidth(0, metrics.Px(kNameWidth));
    m_hList->setColumnWidth(1, metrics.Px(kSizeWidth));
    // The images grow with the dialog, as its texts do.
    m_hTree->setIconSize(QSize(metrics.Px(kImageWidth), metrics.Px(kImageHeight)));
    m_hList->setIconSize(QSize(metrics.Px(kImageHeight), metrics.Px(kImageHeight)));
    m_hTree->resizeColumnToContents(0);  // the names in the new font and beside the new images
}

void FileDialogFrame::FillFolderTree() {
    m_hTree->clear();
    m_folders = ReadFolderTree(m_root);
    const FolderNode& folders = m_folders;
    auto* root = new QTreeWidgetItem(m_hTree, {ToQString(GetDeviceName())});  // owned by the tree
    root->setData(0, kKindRole, 0);
    root->setData(0, kHostRole, QByteArray::fromStdString(folders.host.native()));
    root->setIcon(0, m_rootIcon);
    AddFolders(root, folders);
    root->setExpanded(true);
}

void FileDialogFrame::AddFolders(QTreeWidgetItem* parent, const FolderNode& node) {
    for (const FolderNode& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {ToQString(child.name)});  // owned by its parent
        item->setData(0, kKindRole, 1);
        item->setData(0, kHostRole, QByteArray::fromStdString(child.host.native()));
        item->setIcon(0, m_folderIcon);
        AddFolders(item, child);
    }
}

std::u16string FileDialogFrame::GetItemPath(const QTreeWidgetItem* item) const {
    std::u16string path;
    for (; item && item->data(0, kKindRole).toInt() == 1; item = item->parent())
        path = FromQString(item->text(0)) + u"\\" + path;
    return u"\\" + path;
}

void FileDialogFrame::SelectFolderInTree(std::u16string_view path) {
    QTreeWidgetItem* item = m_hTree->topLevelItem(0);
    if (!item) return;
    // The tree's items stand in the order of the folders it was filled from.
    for (size_t index : FindFolder(m_folders, path)) {
        item = item->child(static_cast<int>(index));
        item->setExpanded(true);
    }
    if (m_hTree->currentItem() == item) {
        OnTreeSelChanged(item);
    } else {
        m_hTree->setCurrentItem(item);  // OnTreeSelChanged follows
    }
}

void FileDialogFrame::OnTreeSelChanged(QTreeWidgetItem* item) {
    if (!item) return;
    m_strFolder = GetItemPath(item);
    FillFileList(item);
}

void FileDialogFrame::FillFileList(const QTreeWidgetItem* item) {
    m_hList->clear();
    const QIcon file = style()->standardIcon(QStyle::SP_FileIcon);
    for (const FileRow& row : ListFiles(HostOf(item), m_strFilter)) {
        auto* entry = new QTreeWidgetItem(m_hList, {ToQString(row.name), ToQString(row.size), ToQString(row.date)});
        entry->setIcon(0, file);
        entry->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void FileDialogFrame::OnListDblClk() {
    if (!m_ok->isEnabled()) {
        ui::MessageBeep(kSimpleBeep);
        return;
    }
    accept();
}

void FileDialogFrame::OnCancel() { QDialog::reject(); }

void FileDialogFrame::reject() { OnCancel(); }

void FileDialogFrame::closeEvent(QCloseEvent* event) {
    if (isVisible()) QDialog::reject();
    event->accept();
}

// --- Geometry and the splitter ----------------------------------------------------------------------

int FileDialogFrame::ClientY(int handheldY) const {
    const ui::PageMetrics& metrics = m_layout.Metrics();
    const double scale = metrics.Scale() * height() / std::max(1, metrics.DluY(kTemplate.height()));
    return static_cast<int>(std::lround(handheldY * scale));
}

int FileDialogFrame::HandheldY(int clientY) const {
    const ui::PageMetrics& metrics = m_layout.Metrics();
    const double scale = metrics.Scale() * height() / std::max(1, metrics.DluY(kTemplate.height()));
    return static_cast<int>(std::floor(clientY / std::max(scale, 1e-6)));
}

int FileDialogFrame::ListBottom() const { return HandheldY(height()) - kListMargin; }

void FileDialogFrame::PlaceTreeAndList() {
    const int treeTop = ClientY(m_treeTop), split = ClientY(m_nSplitY);
    const int listTop = ClientY(m_nSplitY + kSplitGap), listBottom = ClientY(ListBottom());
    m_hTree->setGeometry(0, treeTop, width(), std::max(0, split - treeTop));
    m_hList->setGeometry(0, listTop, width(), std::max(0, listBottom - listTop));
}

void FileDialogFrame::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), std::max(1, m_layout.Metrics().Px(1))));
    for (int y : {ClientY(m_nSplitY), ClientY(m_nSplitY + kGripSecondLine)}) painter.drawLine(0, y, width(), y);
}

void FileDialogFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    m_bDragging = true;
    m_nGrabOffset = HandheldY(event->position().toPoint().y()) - m_nSplitY;
    event->accept();
}

void FileDialogFrame::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging) return QDialog::mouseMoveEvent(event);
    const int wanted = HandheldY(event->position().toPoint().y()) - m_nGrabOffset;
    m_nSplitY = std::min(std::max(wanted, m_treeTop + 1), ListBottom() - 1);
    PlaceTreeAndList();
    repaint();
}

void FileDialogFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging) return QDialog::mouseReleaseEvent(event);
    m_bDragging = false;
    update();
}

void FileDialogFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- File Open ---------------------------------------------------------------------------------------

CFileOpenDialog::CFileOpenDialog(const PageResources& resources, QWidget* parent)
    : FileDialogFrame(resources, parent, u"File Open", 19) {
    m_ok = ui::AddControl<QPushButton>(this, 1, QRect(), QStringLiteral("OK"));
    m_cancel = ui::AddControl<QPushButton>(this, 2, QRect(), QStringLiteral("Cancel"));
    m_layout.Place(m_ok, {20, 151, 50, 13}, ui::DialogLayout::kTouch);
    m_layout.Place(m_cancel, {90, 151, 50, 13}, ui::DialogLayout::kTouch);
    for (QPushButton* button : {m_ok, m_cancel}) button->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CFileOpenDialog::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CFileOpenDialog::OnCancel);
}

void CFileOpenDialog::OnTreeSelChanged(QTreeWidgetItem* item) {
    FileDialogFrame::OnTreeSelChanged(item);
    m_ok->setEnabled(false);  // a file of the new folder is still to be chosen
}

void CFileOpenDialog::OnListClick() {
    const QTreeWidgetItem* selected = m_hList->currentItem();
    if (selected && selected->isSelected()) m_strFile = FromQString(selected->text(0));
    m_ok->setEnabled(selected && selected->isSelected());
}

void CFileOpenDialog::OnOK() { OnListDblClk(); }

// --- File Save ---------------------------------------------------------------------------------------

CFileSaveDialog::CFileSaveDialog(const PageResources& resources, QWidget* parent)
    : FileDialogFrame(resources, parent, u"File Save", 39) {
    m_strFile = u"FACTORY-DEFAULT_";
    m_name = ui::AddControl<QLineEdit>(this, IDC_NAME, QRect());
    m_name->setMaxLength(static_cast<int>(kMaxName));
    m_name->installEventFilter(this);
    m_layout.Place(m_name, {5, 11, 150, 12}, ui::DialogLayout::kTouch);
    m_ok = ui::AddControl<QPushButton>(this, 1, QRect(), QStringLiteral("OK"));
    m_newFolder = ui::AddControl<QPushButton>(this, IDC_NEW_FOLDER, QRect(), QStringLiteral("New Folder"));
    m_cancel = ui::AddControl<QPushButton>(this, 2, QRect(), QStringLiteral("Cancel"));
    m_layout.Place(m_ok, {5, 151, 45, 13}, ui::DialogLayout::kTouch);
    m_layout.Place(m_newFolder, {57, 151, 46, 13}, ui::DialogLayout::kTouch);
    m_layout.Place(m_cancel, {110, 151, 45, 13}, ui::DialogLayout::kTouch);
    for (QPushButton* button : {m_ok, m_newFolder, m_cancel}) button->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CFileSaveDialog::OnOK);
    connect(m_newFolder, &QPushButton::clicked, this, &CFileSaveDialog::OnNewFolder);
    connect(m_cancel, &QPushButton::clicked, this, &CFileSaveDialog::OnCancel);
}

void CFileSaveDialog::OnInitDialog() {
    FileDialogFrame::OnInitDialog();
    m_name->setText(ToQString(m_strFile));
    m_ok->setEnabled(!m_strFile.empty());
    m_bNewFolderMode = false;
}

void CFileSaveDialog::OnTreeSelChanged(QTreeWidgetItem* item) {
    if (!m_bNewFolderMode) FileDialogFrame::OnTreeSelChanged(item);
}

void CFileSaveDialog::OnListClick() {
    const QTreeWidgetItem* selected = m_hList->currentItem();
    if (selected && selected->isSelected()) m_strFile = FromQString(selected->text(0));
    m_name->setText(ToQString(m_strFile));
    m_ok->setEnabled(!m_strFile.empty());
}

void CFileSaveDialog::OnOK() {
    if (!m_ok->isEnabled()) {
        ui::MessageBeep(kSimpleBeep);
        return;
    }
    if (!m_bNewFolderMode) {
        const std::u16string typed = FromQString(m_name->text()).substr(0, kMaxName);
        if (!typed.empty()) m_strFile = typed;
        accept();
        return;
    }
    m_bNewFolderMode = false;
    CreateNewFolder();
    LeaveNewFolderMode();
}

void CFileSaveDialog::OnCancel() {
    if (m_bNewFolderMode) {
        m_bNewFolderMode = false;  // nothing is created
        LeaveNewFolderMode();
        return;
    }
    QDialog::reject();
}

void CFileSaveDialog::LeaveNewFolderMode() {
    ShowTitle(m_strTitle);
    m_name->setText(ToQString(m_strFile));
    for (QWidget* control : std::initializer_list<QWidget*>{m_newFolder, m_hTree, m_hList}) control->setEnabled(true);
}

void CFileSaveDialog::OnNewFolder() {
    if (!m_hTree->currentItem()) return;
    m_name->setText(QStringLiteral("New Folder"));
    m_bNewFolderMode = true;
    ShowTitle(m_resources.String(kNewFolderTitle));
    for (QWidget* control : std::initializer_list<QWidget*>{m_newFolder, m_hTree, m_hList}) control->setEnabled(false);
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
}

void CFileSaveDialog::OnNameReturn() {
    const std::u16string typed = FromQString(m_name->text()).substr(0, kMaxName);
    if (typed.empty()) return;
    m_strFile = typed;
    m_ok->setEnabled(true);
}

bool CFileSaveDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The name of a new folder is confirmed as OK confirms it; a file's name is taken.
            if (m_bNewFolderMode) {
                OnOK();
            } else {
                OnNameReturn();
            }
            return true;
        }
    }
    return FileDialogFrame::eventFilter(watched, event);
}

bool CFileSaveDialog::CreateNewFolder() {
    const Handle32 owner = ui::WindowHandle(this);
    const std::u16string name = FromQString(m_name->text());
    if (name.empty()) {
        ui::MessageBox(owner, u"CreateNewFolder() for failed.", m_resources.String(kStorageErrorCaption), ui::MB_OK);
        return false;
    }
    const std::u16string path = m_strFolder + name;
    if (!CreateFolderPath(m_resources, owner, path, m_root)) {
        ui::MessageBox(owner, u"CreateDirectory() for failed.", m_resources.String(kStorageErrorCaption), ui::MB_OK);
        return false;
    }
    FillFolderTree();
    m_strFolder = path + u"\\";
    SelectFolderInTree(m_strFolder);
    return true;
}

}  // namespace velmora::pages
