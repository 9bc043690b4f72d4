// The edges page with its river sketch, and the ADCP page.
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

#include "pages/station/wizard/wizard_pages.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/controls/styled_text.h"
#include "platform/text/text.h"
#include "platform/ui/drawing.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

// The length is passed along because a string view need not end with a zero character.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
// Six significant digits, without trailing zeros: 12.3456789 shows as "12.3457" and 2.50 as "2.5".
// The pages read their edits back from this text, so a saved value carries the same rounding.
std::u16string General(double value) { return text::Format(u"%.6g", value); }

constexpr uint32_t kHintColor = ui::MakeColorRef(51, 51, 255);
// The sketch's own size: the marker's coordinates are in its pixels.
constexpr QSize kSketchSize{240, 60};

}  // namespace

// --- The river sketch -----------------------------------------------------------------------------

CWizardSketch::CWizardSketch(PageResources resources, QWidget* parent)
    : QWidget(parent), m_bitmap(resources.Image(wizard_images::kSketch, 2.0)) {}

// Only stores the text and colour and asks for a repaint; the drawing happens in paintEvent. The
// same goes for SetMarker.
void CWizardSketch::SetHint(std::u16string hint, uint32_t color) {
    m_hint = std::move(hint);
    m_hintColor = color;
    update();
}

// The coordinates are in the pixels of the 240 by 60 sketch, whatever size the widget has.
// paintEvent draws the marker only when all four are nonzero, so a zero in any of them hides it.
void CWizardSketch::SetMarker(int x, int y, int endX, int endY) {
    m_marker[0] = x, m_marker[1] = y, m_marker[2] = endX, m_marker[3] = endY;
    update();
}

// The picture and the hint are drawn in widget pixels and the marker after painter.scale in sketch
// pixels. The order matters: text drawn after the scaling would be stretched whenever sx and sy
// differ. For a widget of 480 by 120 both factors are 2, so the hint's font is 22 pixels high and
// its box starts at y = 86.
void CWizardSketch::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double sx = width() / double(kSketchSize.width()), sy = height() / double(kSketchSize.height());
    painter.drawImage(rect(), m_bitmap);
    const int w = kSketchSize.width(), h = kSketchSize.height();
    // The hint on one line at the bottom, in letters that keep their shape however the sketch stretches.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    // A font size in pixels must be above 0, and a very low widget would round to 0 without the
    // lower bound.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * sy))));
    painter.setFont(font);
    painter.setPen(ui::ColorFromRef(m_hintColor));
    painter.drawText(QRectF(10 * sx, (h - 17) * sy, (w - 20) * sx, 17 * sy),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Q(m_hint));
    painter.scale(sx, sy);
    if (m_marker[0] && m_marker[1] && m_marker[2] && m_marker[3]) {
        // The painter is scaled by now, so the pen's width of 2 grows with the sketch, as the line
        // and the small box do.
        painter.setPen(QPen(QColor(255, 0, 0), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(m_marker[0], m_marker[1], m_marker[2], m_marker[3]);
        painter.drawRect(QRect(QPoint(m_marker[0] - 2, m_marker[1] - 5), QPoint(m_marker[0] + 2, m_marker[1])));
    }
}

// --- Edges page -----------------------------------------------------------------------------------

CWizardEdgesPage::CWizardEdgesPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    // The argument was moved into the base class, so the member has to be used from here on.
    m_sketch = new CWizardSketch(m_resources, this);
    ui::SetControlId(m_sketch, 5293);
    m_layout.Place(m_sketch, {0, 0, 160, 40});
    Caption(0, u"Initial Point:", {4, 45, 50, 10});
    m_ip = Field(5288, {56, 43, 40, 13});
    Caption(5294, u"", {98, 45, 14, 10});
    m_left = Choice(5361, u"L", {114, 43, 20, 13});
    m_right = Choice(5362, u"R", {136, 43, 20, 13});
    // The index into these arrays is the row from top to bottom. The labels, the unit captions and
    // EdgeRows().fields use the same index, so a change of order must be made in all of them.
    const int rowIds[4] = {5289, 5290, 5292, 5291};
    const int unitIds[4] = {5295, 5296, 5298, 5300};
    const char16_t* leftTexts[4] = {u"Left Edge Of Water:", u"Left Distance:", u"Right Distance", u"Right Edge of Water"};
    const char16_t* rightTexts[4] = {u"Right Edge Distance:", u"Right Distance:", u"Left Distance:",
                                     u"Left Edge Distance:"};
    const int leftIds[4] = {5366, 5365, 5367, 5368};
    const int rightIds[4] = {5371, 5372, 5370, 5369};
    for (int row = 0; row < 4; ++row) {
        const int top = 60 + 16 * row;
        // Both banks' labels lie on the same spot, and ShowRows leaves only the chosen bank's
        // label visible. The edit beside them is shared.
        m_leftLabels[row] = Caption(leftIds[row], leftTexts[row], {4, top + 2, 80, 10});
        m_rightLabels[row] = Caption(rightIds[row], rightTexts[row], {4, top + 2, 80, 10});
        m_rows[row] = Field(rowIds[row], {86, top, 50, 13});
        Caption(unitIds[row], u"", {138, top + 2, 18, 10});
    }
    for (QLineEdit* edit : {m_ip, m_rows[0], m_rows[1], m_rows[2], m_rows[3]}) edit->installEventFilter(this);
    connect(m_left, &QRadioButton::clicked, this, [this] { OnBank(true); });
    connect(m_right, &QRadioButton::clicked, this, [this] { OnBank(false); });
}

// Moves the sketch's marker and hint to the edit that gets the focus. A row stands for a different
// field on each bank, so the field is looked up through EdgeRows. The event is then passed on, so
// the edit still handles its focus as usual.
bool CWizardEdgesPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        std::optional<EEdgeField> field;
        if (watched == m_ip) field = kIpField;
        for (int row = 0; row < 4; ++row)
            if (watched == m_rows[row]) field = EdgeRows(m_fields.leftBank).fields[row];
        if (field) {
            const SSketchMarker marker = SketchMarker(*field, m_fields.leftBank);
            m_sketch->SetHint(m_resources.String(marker.hint), kHintColor);
            m_sketch->SetMarker(marker.x, marker.y, marker.endX, marker.endY);
        }
    }
    return CWizardPageFrame::eventFilter(watched, event);
}

void CWizardEdgesPage::ShowRows() {
    const SEdgeRows rows = EdgeRows(m_fields.leftBank);
    SetText(m_ip, General(m_fields.values[kIpField]));
    for (int row = 0; row < 4; ++row) {
        SetText(m_rows[row], General(m_fields.values[rows.fields[row]]));
        m_leftLabels[row]->setVisible(m_fields.leftBank);
        m_rightLabels[row]->setVisible(!m_fields.leftBank);
    }
}

// The values in m_fields are kept by field and not by row, so a change of bank needs no swapping:
// ShowRows fetches each row's value through the new bank's order.
void CWizardEdgesPage::OnBank(bool left) {
    m_fields.leftBank = left;
    ShowRows();
}

// Starts from a copy of m_fields, so whatever the page has no edit for is carried along. The bank
// is taken from the button first, because it decides which field each row's number belongs to.
SEdgesFields CWizardEdgesPage::Read() const {
    SEdgesFields f = m_fields;
    f.leftBank = m_left->isChecked();
    const SEdgeRows rows = EdgeRows(f.leftBank);
    f.values[kIpField] = NumberOf(m_ip);
    for (int row = 0; row < 4; ++row) f.values[rows.fields[row]] = NumberOf(m_rows[row]);
    return f;
}

// Checking a button from code does not emit clicked, so OnBank does not run here and ShowRows is
// called directly, after the fields and the unit captions are set.
HRESULT CWizardEdgesPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) {
    m_fields = LoadEdges(data, units);
    (m_fields.leftBank ? m_left : m_right)->setChecked(true);
    const std::u16string unit(RecordText(units.Units[eUNIT_LENGTH].Abbreviation));
    for (int id : {5294, 5295, 5296, 5298, 5300}) SetCaption(ui::FindControl(this, id), unit);
    ShowRows();
    return S_OK;
}

HRESULT CWizardEdgesPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    const SEdgesFields f = Read();
    const HRESULT result = Outcome(SaveEdges(f, data, m_resources));
    // The page adopts the edits only after a successful save; after a refused one m_fields still
    // holds the last accepted values.
    if (result == S_OK) m_fields = f;
    return result;
}

// --- ADCP page ------------------------------------------------------------------------------------

CWizardAdcpPage::CWizardAdcpPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(resources, sheet), m_model(std::move(resources)) {
    Group(0, u"Enter Depths and Velocity", {3, 1, 154, 55});
    Caption(0, u"Transducer Depth", {8, 13, 70, 10});
    m_transducer = Field(5207, {80, 11, 50, 13});
    m_depthUnits[0] = Caption(5221, u"", {133, 13, 22, 10});
    Caption(0, u"Max. Stream Depth", {8, 27, 70, 10});
    m_depth = Field(5211, {80, 25, 50, 13});
    m_depthUnits[1] = Caption(5359, u"", {133, 27, 22, 10});
    Caption(0, u"Max. Stream Vel.", {8, 41, 70, 10});
    m_velocity = Field(5418, {80, 39, 50, 13});
    m_velocityUnit = Caption(5419, u"", {133, 41, 22, 10});
    m_calculated = Group(0, u"Calculated Values", {3, 59, 154, 62});
    m_default = Check(5223, u"Default", {8, 70, 60, 13});
    Caption(0, u"# of Cells", {8, 87, 40, 10});
    m_cells = Field(5210, {50, 85, 30, 13});
    Caption(0, u"CellSize", {8, 104, 40, 10});
    m_cellSize = Field(5206, {50, 102, 30, 13});
    m_cellUnit = Caption(5219, u"", {82, 104, 16, 10});
    m_mode = Group(5420, u"Mode", {108, 59, 49, 62});
    m_lowNoise = Check(5319, u"Low Noise", {110, 72, 46, 13});
    m_note = Caption(5422, u"(see docs)", {112, 90, 44, 10});
    // Hidden until the model says the mode applies; Show sets their visibility on each refresh.
    for (QWidget* w : std::initializer_list<QWidget*>{m_mode, m_lowNoise, m_note}) w->hide();
    // textEdited reports typing only, not text set from code, so Show can fill the edits without
    // coming back here. The numbers are the field codes of OnDepthChange.
    connect(m_transducer, &QLineEdit::textEdited, this, [this] { OnEdited(0); });
    connect(m_depth, &QLineEdit::textEdited, this, [this] { OnEdited(1); });
    connect(m_velocity, &QLineEdit::textEdited, this, [this] { OnEdited(2); });
    connect(m_default, &QCheckBox::clicked, this, [this](bool checked) {
        // The model gets the current edits before it acts on the tap, since it works from its own
        // copy. The page is refreshed before the message appears, so the operator sees the
        // resulting state behind it.
        m_model.TakeFields(Read());
        const auto message = m_model.OnDefault(checked);
        Show();
        if (message) Tell(*message);
    });
    connect(m_lowNoise, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.TakeFields(Read());
        m_model.OnLowNoise(checked);
        Show();
    });
}

// The values must follow the member order of SAdcpFields, where the cell size comes before the
// cell count.
SAdcpFields CWizardAdcpPage::Read() const {
    return {NumberOf(m_transducer), NumberOf(m_depth), NumberOf(m_velocity), NumberOf(m_cellSize),
            text::ToInt32(TextOf(m_cells))};
}

// One pass of the page's cycle: the edits go to the model, the model works out what depends on
// them, and Show displays the result. Changes made by Show itself are ignored.
void CWizardAdcpPage::OnEdited(int field) {
    if (m_showing) return;
    m_model.TakeFields(Read());
    m_model.OnDepthChange(field);
    Show();
}

void CWizardAdcpPage::Show() {
    m_showing = true;
    const SAdcpFields& f = m_model.Fields();
    const auto keep = [](QLineEdit* edit, std::u16string text) {
        // Leaves the edit with the focus alone while its text means the same number. Someone who
        // has typed "2.50" would otherwise see it turn into "2.5" and the cursor move.
        if (edit->hasFocus() && text::ToDouble(TextOf(edit)) == text::ToDouble(text)) return;  // what is being typed
        SetText(edit, text);
    };
    keep(m_transducer, General(f.transducerDepth));
    keep(m_depth, General(f.maxDepth));
    keep(m_velocity, General(f.maxVelocity));
    // The cell edits need no such care, as typing in them does not trigger a refresh.
    SetText(m_cells, text::Format(u"%d", f.cells));
    SetText(m_cellSize, m_model.CellSizeText(f.cellSize));
    m_default->setChecked(m_model.DefaultChecked());
    m_cells->setEnabled(m_model.CellEditsEnabled());
    m_cellSize->setEnabled(m_model.CellEditsEnabled());
    m_lowNoise->setChecked(m_model.LowNoise());
    const bool mode = m_model.ModeShown();
    for (QWidget* w : std::initializer_list<QWidget*>{m_mode, m_lowNoise, m_note}) w->setVisible(mode);
    // The calculated values end 5 units left of the mode group while it shows.
    m_layout.Place(m_calculated, {3, 59, mode ? 100 : 154, 62});
    m_layout.Apply();
    // The colour is set on every refresh, so the red text turns black again once the model drops
    // the mark.
    for (auto [edit, marked] : {std::pair{m_transducer, m_model.TransducerDepthMarked()},
                                std::pair{m_depth, m_model.MaxDepthMarked()}}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, marked ? Qt::red : Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        edit->setPalette(palette);
    }
    m_showing = false;
}

HRESULT CWizardAdcpPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) {
    // The model is loaded first because the cell size unit and the texts in Show depend on its
    // length factor.
    m_model.Load(data, units);
    const std::u16string length(RecordText(units.Units[eUNIT_LENGTH].Abbreviation));
    SetCaption(m_depthUnits[0], length);
    SetCaption(m_depthUnits[1], length);
    SetCaption(m_velocityUnit, RecordText(units.Units[eUNIT_VELOCITY].Abbreviation));
    SetCaption(m_cellUnit, m_model.CellSizeUnit());
    Show();
    return S_OK;
}

// The model checks the edits as they stand now and stores them only after S_OK, so a refused page
// leaves the record as it was.
HRESULT CWizardAdcpPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    m_model.TakeFields(Read());
    const HRESULT result = Outcome(m_model.Check());
    if (result == S_OK) m_model.Store(data);
    return result;
}

}  // namespace velmora::pages::station
