/*
 * Lays out a settings dialog in template units, passes what the operator does to a model and shows
 * what the model answers. The constructor only builds and connects the controls; the first show
 * fills the edits from the model, and until that is finished the change handlers return at once.
 * After that, a typed depth or velocity or a clicked box goes to the model, which returns an
 * update naming the edits to rewrite and perhaps a message. Accept takes another path: a strict
 * read of the edits, then the model's validation, and the dialog closes only when both pass.
 */
#include "pages/toolkit/setup/change_settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/dialogs/dialog_size.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

namespace cs = change_settings;
using namespace setup_strings;

namespace {

// Static texts and groups of the template.
enum : uint32_t {
    IDC_ENSEMBLES_GROUP = 6325, IDC_AVERAGE_AT_EDGE = 6326, IDC_MAGVAR_GROUP = 6890, IDC_DEPTHS_GROUP = 6327,
    IDC_TRANSDUCER_LABEL = 6328, IDC_DEPTH_LABEL = 6329, IDC_VELOCITY_LABEL = 6330, IDC_CELLS_LABEL = 6331,
    IDC_CELL_SIZE_LABEL = 6332, IDC_CELL_SIZE_UNIT = 6219, IDC_TRANSDUCER_UNIT = 6221, IDC_DEPTH_UNIT = 6222,
    IDC_VELOCITY_UNIT = 6317,
};

// The Calculated Values group's width beside the Mode group, and alone.
constexpr int kCalculatedNarrow = 90;
// The wide group ends at 4 + 142 = 146, the right edge of the Mode group (98 + 48). The narrow one
// ends at 4 + 90 = 94, which leaves a gap of 4 units before the Mode group at 98.
constexpr int kCalculatedWide = 142;
constexpr QRect kCalculatedGroup{4, 94, kCalculatedWide, 56};

// The view is copied into a string first because fromStdU16String takes a std::u16string, not a
// view.
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

}  // namespace

// Used for the magnetic variation, the one field here that accepts a minus sign; the other edits
// are CNumericEdit.
CSignedNumericEdit::CSignedNumericEdit(QWidget* parent) : QLineEdit(parent) {
    ui::MakeNumeric(this, ui::NumericKind::kSigned);
}

// The members are initialised in the order of their declaration, and this relies on it:
// m_resources is copied before the argument is moved into the model, and the notice reads its
// texts from that copy, not from the moved argument.
CChangeSettingsDlg::CChangeSettingsDlg(PageResources resources, const SChangeSettingsFields& fields,
                                       const SChangeSettingsUnits& units, const SSetupLimits& limits, bool lowNoise,
                                       QWidget* parent)
    : QDialog(parent),
      m_resources(resources),
      m_model(std::move(resources), fields, units, limits, lowNoise),
      m_layout(this, kTemplate),
      m_notice(this, Q(m_resources.String(kIdsInfoTitle)), Q(m_resources.String(kIdsInfoText)), kNoticeTime) {
    setWindowTitle(Q(m_resources.String(kIdsChangeSettings)));
    // A group is lowered beneath its sibling controls so that its box does not cover those that
    // stand inside it.
    const auto group = [&](uint32_t id, uint32_t text, QRect units) {
        auto* box = ui::AddControl<QGroupBox>(this, id, QRect(), Q(m_resources.String(text)));
        box->lower();
        m_layout.Place(box, units);
        return box;
    };
    const auto label = [&](uint32_t id, std::u16string_view text, QRect units) {
        auto* shown = ui::AddControl<QLabel>(this, id, QRect(), Q(text));
        m_layout.Place(shown, units);
        return shown;
    };
    // Entering the edit in m_edits is what makes it take part in the first fill, the colouring and
    // the reads, which all find it there by its id.
    const auto edit = [&](QLineEdit* field, uint32_t id, QRect units) {
        ui::SetControlId(field, id);
        m_layout.Place(field, units, ui::DialogLayout::kTouch);
        m_edits[id] = field;
        return field;
    };

    group(IDC_ENSEMBLES_GROUP, kIdsEnterEnsembles, {4, 2, 92, 28});
    label(IDC_AVERAGE_AT_EDGE, m_resources.String(kIdsAverageAtEdge), {8, 15, 50, 9});
    edit(new CNumericEdit(this), cs::kIdcEdgeEnsembles, {60, 12, 30, 14});
    group(IDC_MAGVAR_GROUP, kIdsMagVar, {100, 2, 46, 28});
    edit(new CSignedNumericEdit(this), cs::kIdcMagneticVariation, {104, 12, 32, 14});
    label(0, u"\u00B0", {138, 14, 6, 9});

    group(IDC_DEPTHS_GROUP, kIdsEnterDepths, {4, 32, 142, 60});
    // The abbreviations are references into the caller's units, which is enough because the table
    // is used only within the constructor. Labels sit 3 units below the top of their edit: the
    // first row's edit is at 43, its label at 46.
    const struct {
        uint32_t label, text, edit, unit;
        const std::u16string& abbreviation;
        int y;
    } rows[] = {
        {IDC_TRANSDUCER_LABEL, kIdsTransducerDepth, cs::kIdcTransducerDepth, IDC_TRANSDUCER_UNIT, units.length, 43},
        {IDC_DEPTH_LABEL, kIdsMaxStreamDepth, cs::kIdcMaxDepth, IDC_DEPTH_UNIT, units.length, 59},
        {IDC_VELOCITY_LABEL, kIdsMaxStreamVelocity, cs::kIdcMaxVelocity, IDC_VELOCITY_UNIT, units.velocity, 75},
    };
    for (const auto& row : rows) {
        label(row.label, m_resources.String(row.text), {8, row.y + 3, 64, 9});
        edit(new CNumericEdit(this), row.edit, {74, row.y, 40, 14});
        label(row.unit, row.abbreviation, {116, row.y + 3, 28, 9});
    }

    m_calculated = group(cs::kIdcCalculatedGroup, kIdsCalculatedValues, kCalculatedGroup);
    m_default = ui::AddControl<QCheckBox>(this, cs::kIdcDefault, QRect(), Q(m_resources.String(kIdsDefault)));
    m_layout.Place(m_default, {8, 104, 60, 12}, ui::DialogLayout::kTouch);
    label(IDC_CELLS_LABEL, m_resources.String(kIdsCellsCaption), {8, 120, 36, 9});
    edit(new CNumericEdit(this), cs::kIdcCells, {46, 117, 26, 14});
    label(IDC_CELL_SIZE_LABEL, m_resources.String(kIdsCellSizeField), {8, 135, 36, 9});
    edit(new CNumericEdit(this), cs::kIdcCellSize, {46, 133, 26, 14});
    label(IDC_CELL_SIZE_UNIT, units.length, {74, 135, 14, 9});

    m_mode = group(cs::kIdcModeGroup, kIdsMode, {98, 94, 48, 56});
    m_lowNoise = ui::AddControl<QCheckBox>(this, cs::kIdcLowNoise, QRect(), Q(m_resources.String(kIdsLowNoise)));
    m_layout.Place(m_lowNoise, {101, 106, 44, 12}, ui::DialogLayout::kTouch);
    m_seeDocs = label(cs::kIdcSeeDocs, m_resources.String(kIdsSeeDocs), {103, 124, 40, 9});

    auto* accept = ui::AddControl<QPushButton>(this, 1, QRect(), QStringLiteral("Accept"));
    auto* cancel = ui::AddControl<QPushButton>(this, 2, QRect(), QStringLiteral("Cancel"));
    accept->setDefault(true);
    m_layout.Place(accept, {16, 154, 54, 15}, ui::DialogLayout::kTouch);
    m_layout.Place(cancel, {80, 154, 54, 15}, ui::DialogLayout::kTouch);
    connect(accept, &QPushButton::clicked, this, &CChangeSettingsDlg::OnAccept);
    connect(cancel, &QPushButton::clicked, this, &CChangeSettingsDlg::reject);
    // The boxes are connected through clicked, which setChecked does not emit, so ShowState can
    // set a box without calling its handler again. The edits below use textChanged, which setText
    // does emit; that is why m_showing exists.
    connect(m_default, &QCheckBox::clicked, this, &CChangeSettingsDlg::OnDefault);
    connect(m_lowNoise, &QCheckBox::clicked, this, &CChangeSettingsDlg::OnLowNoise);
    for (uint32_t id : {cs::kIdcTransducerDepth, cs::kIdcMaxDepth, cs::kIdcMaxVelocity})
        connect(m_edits[id], &QLineEdit::textChanged, this, [this, id] { OnDepthChange(id); });
    // The check boxes as large as the template draws them.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        // The indicator's side is the height of 10 template units in pixels, worked out again each
        // time the layout is applied so that it follows the dialog's size.
        const int side = m_layout.Map({0, 0, 10, 10}).height();
        const QString style = QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side);
        m_default->setStyleSheet(style);
        m_lowNoise->setStyleSheet(style);
    });
    SizeForTemplate(*this, kTemplate);
}

// A dialog can be shown more than once; only the first show fills it, so later ones keep what has
// been typed.
void CChangeSettingsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialised) OnInitDialog();
}

// The edits are filled from the model before the model's own OnInitDialog runs, and the state is
// drawn after it. m_initialised is set last, so nothing that happens during the set-up reaches the
// model as an operator's change.
void CChangeSettingsDlg::OnInitDialog() {
    if (m_initialised) return;
    m_notice.Add();
    m_showing = true;
    for (const auto& [id, field] : m_edits) field->setText(Q(m_model.Text(id)));
    m_showing = false;
    m_model.OnInitDialog();
    m_default->setChecked(m_model.DefaultChecked());
    m_lowNoise->setChecked(m_model.LowNoise());
    ShowState();
    m_edits[cs::kIdcTransducerDepth]->setFocus(Qt::OtherFocusReason);
    m_initialised = true;
}

// Starts from the model's fields and replaces only those whose text parses, so a number that is
// half typed does not disturb the calculation. Unlike OnAccept it reports nothing, which suits a
// call made at each keystroke.
SChangeSettingsFields CChangeSettingsDlg::FieldsFromEdits() const {
    SChangeSettingsFields f = m_model.Fields();
    const auto number = [&](uint32_t id, float& value) {
        if (const auto read = ui::ParseFieldNumber(m_edits.at(id)->text().toStdU16String()))
            value = static_cast<float>(*read);
    };
    const auto integer = [&](uint32_t id, int32_t& value) {
        if (const auto read = ui::ParseFieldInteger(m_edits.at(id)->text().toStdU16String())) value = *read;
    };
    number(cs::kIdcCellSize, f.cellSize);
    number(cs::kIdcTransducerDepth, f.transducerDepth);
    number(cs::kIdcMaxDepth, f.maxDepth);
    number(cs::kIdcMaxVelocity, f.maxVelocity);
    number(cs::kIdcMagneticVariation, f.magneticVariation);
    integer(cs::kIdcCells, f.cells);
    integer(cs::kIdcEdgeEnsembles, f.edgeEnsembles);
    return f;
}

// Rewrites only the edits the update names, leaving the others as typed. The message comes last,
// so that the dialog already shows the new state while the message box is open.
void CChangeSettingsDlg::Show(const SChangeSettingsUpdate& update) {
    m_showing = true;
    if (update.cells) m_edits[cs::kIdcCells]->setText(Q(m_model.Text(cs::kIdcCells)));
    if (update.cellSize) m_edits[cs::kIdcCellSize]->setText(Q(m_model.CellSizeText()));
    m_showing = false;
    ShowState();
    if (update.message) ShowMessage(*update.message);
}

void CChangeSettingsDlg::ShowMessage(const SChangeSettingsMessage& message) {
    ui::MessageBox(ui::WindowHandle(this), message.text, message.caption, message.type);
    // A focus of 0 means that no field is to blame. The contains check also keeps operator[] from
    // adding a null edit for an unknown id.
    if (message.focus != 0 && m_edits.contains(message.focus)) {
        m_edits[message.focus]->setFocus(Qt::OtherFocusReason);
        m_edits[message.focus]->selectAll();
    }
}

// Brings the controls into line with the model; it runs after each update, so it must stay cheap
// and must not set off the handlers.
void CChangeSettingsDlg::ShowState() {
    const bool shown = m_model.LowNoiseShown();
    m_mode->setVisible(shown);
    m_lowNoise->setVisible(shown);
    m_seeDocs->setVisible(shown);
    m_lowNoise->setChecked(m_model.LowNoise());
    LayoutCalculatedGroup(shown);
    for (uint32_t id : {cs::kIdcCells, cs::kIdcCellSize}) m_edits[id]->setEnabled(m_model.CellEditsEnabled());
    // White fields; an impossible depth in red.
    for (const auto& [id, field] : m_edits) {
        // Only the two depths can be marked. Both colours are set on each pass, so a corrected
        // depth turns black again.
        const bool marked = (id == cs::kIdcTransducerDepth && m_model.TransducerDepthMarked()) ||
                            (id == cs::kIdcMaxDepth && m_model.MaxDepthMarked());
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, marked ? QColor(255, 0, 0) : QColor(Qt::black));
        field->setPalette(palette);
    }
}

// Does nothing when the width is already right, which spares a new layout at each keystroke.
// m_narrowed starts false to match the wide group placed by the constructor; the two must agree or
// the first change would be missed.
void CChangeSettingsDlg::LayoutCalculatedGroup(bool narrow) {
    if (narrow == m_narrowed) return;
    m_narrowed = narrow;
    QRect units = kCalculatedGroup;
    units.setWidth(narrow ? kCalculatedNarrow : kCalculatedWide);
    m_layout.Place(m_calculated, units);
    m_layout.Apply();
}

// The typed fields go along with the box's state, so that the model works from what the edits show
// now.
void CChangeSettingsDlg::OnDefault() {
    if (!m_initialised) return;
    Show(m_model.OnDefault(m_default->isChecked(), FieldsFromEdits()));
}

void CChangeSettingsDlg::OnLowNoise() {
    if (!m_initialised) return;
    Show(m_model.OnLowNoise(m_lowNoise->isChecked()));
}

// Runs at each change of the text, but not while the dialog itself is writing the edits.
void CChangeSettingsDlg::OnDepthChange(uint32_t control) {
    if (!m_initialised || m_showing) return;
    Show(m_model.OnDepthChange(control, FieldsFromEdits()));
}

// The model takes the fields before it validates them, so it holds the typed values even when a
// check keeps the dialog open; a caller should use them only after an accepted result.
void CChangeSettingsDlg::OnAccept() {
    SChangeSettingsFields f = m_model.Fields();
    ui::DataExchange read(ui::DataExchange::kRead);
    read.Integer(m_edits[cs::kIdcEdgeEnsembles], f.edgeEnsembles)
        .Number(m_edits[cs::kIdcMagneticVariation], f.magneticVariation)
        .Number(m_edits[cs::kIdcTransducerDepth], f.transducerDepth)
        .Number(m_edits[cs::kIdcMaxDepth], f.maxDepth)
        .Number(m_edits[cs::kIdcMaxVelocity], f.maxVelocity)
        .Integer(m_edits[cs::kIdcCells], f.cells)
        .Number(m_edits[cs::kIdcCellSize], f.cellSize);
    if (!read.Ok()) return;  // the field that does not read has the focus
    m_model.TakeFields(f);
    auto problem = m_model.Validate(false);
    // A question lets the operator go on: any answer but Yes returns to the dialog, and Yes
    // validates again with true. A problem found by that second pass is shown and still stops the
    // accept.
    if (problem && problem->question) {
        if (ui::MessageBox(ui::WindowHandle(this), problem->text, problem->caption, problem->type) != ui::IDYES) return;
        problem = m_model.Validate(true);
    }
    if (problem) {
        ShowMessage(*problem);
        return;
    }
    m_notice.Remove();
    accept();
}

// Cancel and the Escape key both end here, so the notice is taken down on these ways out as it is
// in OnAccept.
void CChangeSettingsDlg::reject() {
    m_notice.Remove();
    QDialog::reject();
}

}  // namespace velmora::pages
